#pragma once

// The host's custom layouts: one layout record per grid, and one cell record per rectangle of
// squares that shows one picture. The layout list finds a layout record by name, takes its grid
// and default stream, and merges the squares that each of its cell records covers.
//
// A stream number of 0 selects the stream that the built-in layouts call "High".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/entities/db_entity.h"

namespace corvana {

class CTBLCustomLayoutBase : public CDBEntity {
 public:
  static constexpr std::string_view kTableName = "TBL_CustomLayouts";
  static constexpr std::string_view kKeyName = "CustomLayoutID";

  struct Fields {
    int32_t customLayoutId = 0;
    int32_t userId = 0;
    int32_t resourceId = 0;
    std::string name;
    int32_t kind = 0;
    int32_t defaultStream = 1;
    int32_t cols = 0;
    int32_t rows = 0;
  };

  std::string GetTableName() const override;
  std::string GetKeyName() const override;
  int32_t QueryA() const override;
  int32_t QueryB() const override;
  int32_t QueryC() const override;
  // The layout's cells: the cell table through its CustomLayoutID.
  std::vector<CRelationInfo> GetRelations() const override;
  int32_t GetKey() const override;
  void SetKey(int32_t key) override;
  std::vector<FieldDescriptor> GetFields() const override;
  void FromKeyValue(CKeyValueData& data) override;
  bool CopyTo(CDBEntity& target) const override;

  virtual int32_t GetCustomLayoutID() const;
  virtual void SetCustomLayoutID(int32_t value);
  virtual int32_t GetUserID() const;
  virtual void SetUserID(int32_t value);
  virtual int32_t GetResourceID() const;
  virtual void SetResourceID(int32_t value);
  virtual std::string GetLayoutName() const;
  // Letter case counts: another case is another name.
  virtual void SetLayoutName(std::string_view value);
  virtual int32_t GetKind() const;
  virtual void SetKind(int32_t value);
  virtual int32_t GetDefaultStream() const;
  virtual void SetDefaultStream(int32_t value);
  virtual int32_t GetCols() const;
  virtual void SetCols(int32_t value);
  virtual int32_t GetRows() const;
  virtual void SetRows(int32_t value);

  // The layout's cell records as its store relates them; none without a store.
  EntityMap LoadCells() const;

 private:
  Fields fields_;
};

class CTBLCustomLayout : public CTBLCustomLayoutBase {};

class CTBLCustomLayoutCellBase : public CDBEntity {
 public:
  static constexpr std::string_view kTableName = "TBL_CustomLayoutCells";
  static constexpr std::string_view kKeyName = "CustomLayoutCellID";

  // Left to Right and Top to Bottom are the squares covered, counted from 0, both ends included.
  struct Fields {
    int32_t customLayoutCellId = 0;
    int32_t customLayoutId = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t stream = 0;
  };

  std::string GetTableName() const override;
  std::string GetKeyName() const override;
  int32_t QueryA() const override;
  int32_t QueryB() const override;
  int32_t QueryC() const override;
  int32_t GetKey() const override;
  void SetKey(int32_t key) override;
  std::vector<FieldDescriptor> GetFields() const override;
  void FromKeyValue(CKeyValueData& data) override;
  bool CopyTo(CDBEntity& target) const override;

  virtual int32_t GetCustomLayoutCellID() const;
  virtual void SetCustomLayoutCellID(int32_t value);
  virtual int32_t GetCustomLayoutID() const;
  virtual void SetCustomLayoutID(int32_t value);
  virtual int32_t GetLeft() const;
  virtual void SetLeft(int32_t value);
  virtual int32_t GetTop() const;
  virtual void SetTop(int32_t value);
  virtual int32_t GetRight() const;
  virtual void SetRight(int32_t value);
  virtual int32_t GetBottom() const;
  virtual void SetBottom(int32_t value);
  virtual int32_t GetStream() const;
  virtual void SetStream(int32_t value);

 private:
  Fields fields_;
};

class CTBLCustomLayoutCell : public CTBLCustomLayoutCellBase {};

}  // namespace corvana
