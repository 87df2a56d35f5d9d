#pragma once

// The small dense matrices that the dewarping maps are solved with: an 8 x 8 system per cell of the
// map, solved once per map build and never per picture. Any thread; a matrix is one caller's.

#include <cstddef>
#include <span>
#include <vector>

namespace corvana {

class CMatrix {
 public:
  CMatrix() = default;
  CMatrix(int rows, int columns) { Allocate(rows, columns); }

  // A zeroed matrix of that size; false, and an empty one, when it cannot be had.
  bool Allocate(int rows, int columns);
  void Free();

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  bool Empty() const { return rows_ == 0; }
  double& At(int row, int column) { return values_[Index(row, column)]; }
  double At(int row, int column) const { return values_[Index(row, column)]; }

  // result := a x b; false, and the result as it was, when the inner sizes differ.
  static bool Multiply(CMatrix& result, const CMatrix& a, const CMatrix& b);
  // Inverts a square matrix in place; false, and the matrix as it was, when it is singular.
  static bool Invert(CMatrix& a);

  // Crout's LU decomposition in place, with partial pivoting scaled by each row's largest
  // magnitude. The row swaps go to `order`. False for a singular matrix, which is then undefined.
  static bool LuDecompose(CMatrix& a, std::vector<int>& order);
  // Solves LU x = b for the decomposition above, b replaced by x.
  static void LuBackSubstitute(const CMatrix& lu, const std::vector<int>& order,
                               std::span<double> b);

 private:
  size_t Index(int row, int column) const {
    return static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column);
  }

  int rows_ = 0;
  int columns_ = 0;
  std::vector<double> values_;
};

// The projective transform that takes each destination point (x, y) to its source point (u, v):
// u = (a x + b y + c) / (g x + h y + 1), v = (d x + e y + f) / (g x + h y + 1). `out` becomes the
// 8 x 1 column (a, b, c, d, e, f, g, h); false, and `out` as it was, for a degenerate quadrangle.
bool PerspectiveFromPoints(CMatrix& out, std::span<const float, 4> destinationX,
                           std::span<const float, 4> destinationY,
                           std::span<const float, 4> sourceX, std::span<const float, 4> sourceY);

}  // namespace corvana
