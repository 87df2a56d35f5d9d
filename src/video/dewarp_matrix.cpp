/*
 * Finds the projective transform between two sets of four corners by solving a dense linear
 * system. PerspectiveFromPoints writes two equations per corner into an 8 x 8 matrix, inverts it
 * and multiplies the inverse by the right-hand sides. The inversion factors a copy into triangular
 * parts, then solves for one unit column after another, so the factors and the row order must come
 * from the same decomposition. Invert and Multiply build their results in locals and move them out
 * at the end, which leaves the caller's matrix untouched on failure.
 */
#include "video/dewarp_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

namespace corvana {
namespace {

// Four corners with two equations each, one for u and one for v, give exactly the eight rows that
// eight unknowns need.
constexpr int kCoefficients = 8;
constexpr int kCorners = 4;

}  // namespace

bool CMatrix::Allocate(int rows, int columns) {
  Free();
  if (rows <= 0 || columns <= 0) return false;
  try {
    values_.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0.0);
  } catch (const std::bad_alloc&) {
    std::fputs("matrix: memory allocation failure", stderr);
    return false;
  }
  // The sizes are set only once the storage exists, so a failed allocation leaves the matrix
  // empty.
  rows_ = rows;
  columns_ = columns;
  return true;
}

void CMatrix::Free() {
  values_ = {};
  rows_ = 0;
  columns_ = 0;
}

bool CMatrix::Multiply(CMatrix& result, const CMatrix& a, const CMatrix& b) {
  if (a.Empty() || b.Empty() || a.columns_ != b.rows_) {
    std::fputs("multiplicaion error\n", stdout);
    return false;
  }
  // The product is built apart, so result may be the same object as a or b.
  CMatrix product;
  if (!product.Allocate(a.rows_, b.columns_)) return false;
  for (int row = 0; row < a.rows_; ++row) {
    for (int column = 0; column < b.columns_; ++column) {
      double sum = 0.0;
      for (int k = 0; k < a.columns_; ++k) sum += a.At(row, k) * b.At(k, column);
      product.At(row, column) = sum;
    }
  }
  result = std::move(product);
  return true;
}

bool CMatrix::LuDecompose(CMatrix& a, std::vector<int>& order) {
  const int n = a.rows_;
  if (n == 0 || a.columns_ != n) return false;
  std::vector<double> scale(static_cast<size_t>(n));
  for (int row = 0; row < n; ++row) {
    double largest = 0.0;
    for (int column = 0; column < n; ++column)
      largest = std::max(largest, std::abs(a.At(row, column)));
    if (largest == 0.0) return false;
    // Pivots are compared relative to their row's largest entry. With rows (10, 1000) and (1, 1),
    // the first column's figures are 0.01 and 1, so the second row becomes the pivot although 10
    // is larger than 1.
    scale[static_cast<size_t>(row)] = 1.0 / largest;
  }
  order.assign(static_cast<size_t>(n), 0);
  for (int column = 0; column < n; ++column) {
    for (int row = 0; row < column; ++row) {
      double sum = a.At(row, column);
      for (int k = 0; k < row; ++k) sum -= a.At(row, k) * a.At(k, column);
      a.At(row, column) = sum;
    }
    double largest = 0.0;
    int pivot = column;
    for (int row = column; row < n; ++row) {
      double sum = a.At(row, column);
      for (int k = 0; k < column; ++k) sum -= a.At(row, k) * a.At(k, column);
      a.At(row, column) = sum;
      if (const double figure = scale[static_cast<size_t>(row)] * std::abs(sum); figure > largest) {
        largest = figure;
        pivot = row;
      }
    }
    if (pivot != column) {
      for (int k = 0; k < n; ++k) std::swap(a.At(pivot, k), a.At(column, k));
      // The row moved up to column is finished and its scale is not read again, so one assignment
      // does instead of a swap.
      scale[static_cast<size_t>(pivot)] = scale[static_cast<size_t>(column)];
    }
    order[static_cast<size_t>(column)] = pivot;
    // If no candidate was above zero, pivot is still column and the zero on the diagonal is caught
    // here, before the division.
    if (a.At(column, column) == 0.0) return false;
    const double inverse = 1.0 / a.At(column, column);
    for (int row = column + 1; row < n; ++row) a.At(row, column) *= inverse;
  }
  return true;
}

void CMatrix::LuBackSubstitute(const CMatrix& lu, const std::vector<int>& order,
                               std::span<double> b) {
  const int n = lu.rows_;
  // Forward substitution skips the leading zeros of b, which a unit column has many of.
  int first = -1;
  for (int row = 0; row < n; ++row) {
    // Replays the row swaps on b while solving: the displaced value moves to the slot that the
    // pivot row left. With order (1, 1), b = (1, 0) becomes (0, 1).
    const auto swapped = static_cast<size_t>(order[static_cast<size_t>(row)]);
    double sum = b[swapped];
    b[swapped] = b[static_cast<size_t>(row)];
    if (first >= 0) {
      for (int k = first; k < row; ++k) sum -= lu.At(row, k) * b[static_cast<size_t>(k)];
    } else if (sum != 0.0) {
      first = row;
    }
    b[static_cast<size_t>(row)] = sum;
  }
  // Runs upwards because each unknown needs those below it; the divisor is nonzero after a
  // successful LuDecompose.
  for (int row = n - 1; row >= 0; --row) {
    double sum = b[static_cast<size_t>(row)];
    for (int k = row + 1; k < n; ++k) sum -= lu.At(row, k) * b[static_cast<size_t>(k)];
    b[static_cast<size_t>(row)] = sum / lu.At(row, row);
  }
}

bool CMatrix::Invert(CMatrix& a) {
  const int n = a.rows_;
  if (n == 0 || a.columns_ != n) return false;
  CMatrix lu = a;
  std::vector<int> order;
  if (!LuDecompose(lu, order)) return false;
  CMatrix inverse;
  if (!inverse.Allocate(n, n)) return false;
  std::vector<double> column(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    // The previous solve left its solution in column, so the whole unit vector is set again.
    std::fill(column.begin(), column.end(), 0.0);
    column[static_cast<size_t>(j)] = 1.0;
    LuBackSubstitute(lu, order, column);
    for (int row = 0; row < n; ++row) inverse.At(row, j) = column[static_cast<size_t>(row)];
  }
  a = std::move(inverse);
  return true;
}

bool PerspectiveFromPoints(CMatrix& out, std::span<const float, 4> destinationX,
                           std::span<const float, 4> destinationY,
                           std::span<const float, 4> sourceX, std::span<const float, 4> sourceY) {
  CMatrix system;
  CMatrix sides;
  if (!system.Allocate(kCoefficients, kCoefficients) || !sides.Allocate(kCoefficients, 1)) {
    return false;
  }
  for (int i = 0; i < kCorners; ++i) {
    const auto corner = static_cast<size_t>(i);
    const double x = destinationX[corner];
    const double y = destinationY[corner];
    const double u = sourceX[corner];
    const double v = sourceY[corner];
    const int uRow = i;
    const int vRow = i + kCorners;
    // Multiplying u = (a x + b y + c) / (g x + h y + 1) out makes it linear: a x + b y + c - g x u
    // - h y u = u. For (x, y) = (2, 3) and u = 5 the row is 2, 3, 1, 0, 0, 0, -10, -15 with right
    // side 5. The entries not set here stay at the zeros from Allocate.
    system.At(uRow, 0) = x;
    system.At(uRow, 1) = y;
    system.At(uRow, 2) = 1.0;
    system.At(uRow, 6) = -x * u;
    system.At(uRow, 7) = -y * u;
    sides.At(uRow, 0) = u;
    system.At(vRow, 3) = x;
    system.At(vRow, 4) = y;
    system.At(vRow, 5) = 1.0;
    system.At(vRow, 6) = -x * v;
    system.At(vRow, 7) = -y * v;
    sides.At(vRow, 0) = v;
  }
  if (!CMatrix::Invert(system)) return false;
  return CMatrix::Multiply(out, system, sides);
}

}  // namespace corvana
