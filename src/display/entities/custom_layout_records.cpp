/*
 * Gives the layout and cell records their tables, keys and fields, all driven by two constant
 * lists that tie a field's name to the member holding it. Describe walks a list to turn members
 * into text for GetFields, and Load walks the same list the other way to fill them from named
 * values. The accessors take a different path: they go through the base record's setters, which
 * remember the old value and tell the handlers, while loading and copying write the members
 * directly. LoadCells links the two types by asking the attached store for the cells that carry
 * the layout's key.
 */
#include "display/entities/custom_layout_records.h"

#include "foundation/text/strings.h"

namespace corvana {
namespace {

// One field of a record: its name in the field list, its name in key/value form, and the member
// that holds it, a number or a text.
template <typename Fields>
struct FieldOf {
  // Spelled exactly like the property name that the setters pass on, so one name serves for
  // GetFields, GetPreviousValue and the change handlers.
  std::string_view name;
  // Must be the lower-case form of name: ToKeyValue and Deserialize add values under ToLower of
  // the name, and Find matches exactly, so a different spelling here would never load.
  std::string_view key;
  // Exactly one of the two member pointers is set in a row. Describe and Load test this one and
  // otherwise use text without a further test, so a row with neither would dereference a null
  // member pointer.
  int32_t Fields::*number = nullptr;
  std::string Fields::*text = nullptr;
};

using LayoutFields = CTBLCustomLayoutBase::Fields;
using CellFields = CTBLCustomLayoutCellBase::Fields;

// The rows' order is the order in which GetFields lists the fields and Serialize writes them. A
// member added to Fields also needs a row here, or it is neither described nor loaded, although
// CopyTo would still copy it. The Name row passes nullptr first so that its member lands in text.
constexpr FieldOf<LayoutFields> kLayoutFields[] = {
    {"CustomLayoutID", "customlayoutid", &LayoutFields::customLayoutId},
    {"UserID", "userid", &LayoutFields::userId},
    {"ResourceID", "resourceid", &LayoutFields::resourceId},
    {"Name", "name", nullptr, &LayoutFields::name},
    {"Kind", "kind", &LayoutFields::kind},
    {"DefaultStream", "defaultstream", &LayoutFields::defaultStream},
    {"Cols", "cols", &LayoutFields::cols},
    {"Rows", "rows", &LayoutFields::rows},
};

// The CustomLayoutID row is what ties a cell to its layout: LoadCells hands that name to the store
// as the foreign key, so the spelling must equal the layout's kKeyName.
constexpr FieldOf<CellFields> kCellFields[] = {
    {"CustomLayoutCellID", "customlayoutcellid", &CellFields::customLayoutCellId},
    {"CustomLayoutID", "customlayoutid", &CellFields::customLayoutId},
    {"Left", "left", &CellFields::left},
    {"Top", "top", &CellFields::top},
    {"Right", "right", &CellFields::right},
    {"Bottom", "bottom", &CellFields::bottom},
    {"Stream", "stream", &CellFields::stream},
};

// A record's answers for the store, the same for both record types.
constexpr int32_t kQueryA = 1;
constexpr int32_t kQueryB = 0;
constexpr int32_t kQueryC = 0;

// Taking the list as an array reference lets the compiler deduce both the record type and the row
// count, so a list can grow without a separate count to keep in step.
template <typename Fields, size_t count>
std::vector<FieldDescriptor> Describe(const Fields& fields, const FieldOf<Fields> (&list)[count]) {
  std::vector<FieldDescriptor> described;
  described.reserve(count);
  for (const FieldOf<Fields>& field : list) {
    if (field.number != nullptr) {
      // The row's member pointer is applied to this record's fields; a layout with 4 columns
      // yields the name Cols, the text 4 and the type Integer.
      described.push_back(
          {std::string(field.name), FormatString("%d", fields.*field.number), FieldType::Integer});
    } else {
      described.push_back({std::string(field.name), fields.*field.text, FieldType::Text});
    }
  }
  // The descriptors hold copies, so a later change to the record does not show in a list already
  // returned.
  return described;
}

// A number is the one that its text starts with, 0 for none; a field whose key is missing stays.
template <typename Fields, size_t count>
void Load(Fields& fields, const FieldOf<Fields> (&list)[count], CKeyValueData& data) {
  for (const FieldOf<Fields>& field : list) {
    // Find also makes the value current for the CurrentValue calls below, so it has to run first
    // for each field.
    if (!data.Find(field.key)) continue;
    if (field.number != nullptr) {
      // Written straight into the member, past SetIntProperty: loading records no previous value
      // and tells no handler.
      fields.*field.number = ParseInt(data.CurrentValue());
    } else {
      // The view points into data, so the record takes its own copy. A key that is present with an
      // empty value clears the text.
      fields.*field.text = std::string(data.CurrentValue());
    }
  }
}

}  // namespace

std::string CTBLCustomLayoutBase::GetTableName() const { return std::string(kTableName); }
std::string CTBLCustomLayoutBase::GetKeyName() const { return std::string(kKeyName); }
int32_t CTBLCustomLayoutBase::QueryA() const { return kQueryA; }
int32_t CTBLCustomLayoutBase::QueryB() const { return kQueryB; }
int32_t CTBLCustomLayoutBase::QueryC() const { return kQueryC; }

std::vector<CRelationInfo> CTBLCustomLayoutBase::GetRelations() const {
  // The layout's own key name doubles as the foreign key, because the cell table stores the
  // layout's key in a field of the same name.
  return {{std::string(CTBLCustomLayoutCellBase::kTableName), std::string(kKeyName), 0, 1}};
}

int32_t CTBLCustomLayoutBase::GetKey() const { return GetCustomLayoutID(); }
// Goes through the tracked setter, so changing the key is recorded and reported like a change to
// any other property.
void CTBLCustomLayoutBase::SetKey(int32_t key) { SetCustomLayoutID(key); }

std::vector<FieldDescriptor> CTBLCustomLayoutBase::GetFields() const {
  return Describe(fields_, kLayoutFields);
}

void CTBLCustomLayoutBase::FromKeyValue(CKeyValueData& data) { Load(fields_, kLayoutFields, data); }

// Clone relies on this to fill the new record. The cast accepts this class and those derived from
// it, and a record of another type is left untouched.
bool CTBLCustomLayoutBase::CopyTo(CDBEntity& target) const {
  auto* layout = dynamic_cast<CTBLCustomLayoutBase*>(&target);
  if (layout == nullptr) return false;
  // Assigns all fields at once, the key included. The target's state, store, handlers and previous
  // values stay as they were, and its handlers are not told.
  layout->fields_ = fields_;
  return true;
}

int32_t CTBLCustomLayoutBase::GetCustomLayoutID() const { return fields_.customLayoutId; }
void CTBLCustomLayoutBase::SetCustomLayoutID(int32_t value) {
  SetIntProperty("CustomLayoutID", fields_.customLayoutId, value);
}
int32_t CTBLCustomLayoutBase::GetUserID() const { return fields_.userId; }
void CTBLCustomLayoutBase::SetUserID(int32_t value) {
  SetIntProperty("UserID", fields_.userId, value);
}
int32_t CTBLCustomLayoutBase::GetResourceID() const { return fields_.resourceId; }
void CTBLCustomLayoutBase::SetResourceID(int32_t value) {
  SetIntProperty("ResourceID", fields_.resourceId, value);
}
std::string CTBLCustomLayoutBase::GetLayoutName() const { return fields_.name; }
void CTBLCustomLayoutBase::SetLayoutName(std::string_view value) {
  // No property name is passed, because SetNameProperty records and reports every change under
  // Name.
  SetNameProperty(fields_.name, value);
}
int32_t CTBLCustomLayoutBase::GetKind() const { return fields_.kind; }
void CTBLCustomLayoutBase::SetKind(int32_t value) { SetIntProperty("Kind", fields_.kind, value); }
int32_t CTBLCustomLayoutBase::GetDefaultStream() const { return fields_.defaultStream; }
void CTBLCustomLayoutBase::SetDefaultStream(int32_t value) {
  // A new record already holds 1 here, so setting 1 on it counts as no change.
  SetIntProperty("DefaultStream", fields_.defaultStream, value);
}
int32_t CTBLCustomLayoutBase::GetCols() const { return fields_.cols; }
void CTBLCustomLayoutBase::SetCols(int32_t value) { SetIntProperty("Cols", fields_.cols, value); }
int32_t CTBLCustomLayoutBase::GetRows() const { return fields_.rows; }
void CTBLCustomLayoutBase::SetRows(int32_t value) { SetIntProperty("Rows", fields_.rows, value); }

EntityMap CTBLCustomLayoutBase::LoadCells() const {
  DataContext* context = GetDataContext();
  if (context == nullptr) return {};
  // Asks the store anew on each call, using the layout's present key. The map's keys are the
  // store's numbers, not cell IDs, and its records still have to be narrowed to the cell type.
  return context->GetRelatedRecords(GetTableName(), GetKey(), CTBLCustomLayoutCellBase::kTableName,
                                    kKeyName);
}

std::string CTBLCustomLayoutCellBase::GetTableName() const { return std::string(kTableName); }
std::string CTBLCustomLayoutCellBase::GetKeyName() const { return std::string(kKeyName); }
int32_t CTBLCustomLayoutCellBase::QueryA() const { return kQueryA; }
int32_t CTBLCustomLayoutCellBase::QueryB() const { return kQueryB; }
int32_t CTBLCustomLayoutCellBase::QueryC() const { return kQueryC; }
// The cell's own key, not the CustomLayoutID that names its parent layout.
int32_t CTBLCustomLayoutCellBase::GetKey() const { return GetCustomLayoutCellID(); }
void CTBLCustomLayoutCellBase::SetKey(int32_t key) { SetCustomLayoutCellID(key); }

std::vector<FieldDescriptor> CTBLCustomLayoutCellBase::GetFields() const {
  return Describe(fields_, kCellFields);
}

void CTBLCustomLayoutCellBase::FromKeyValue(CKeyValueData& data) {
  Load(fields_, kCellFields, data);
}

bool CTBLCustomLayoutCellBase::CopyTo(CDBEntity& target) const {
  auto* cell = dynamic_cast<CTBLCustomLayoutCellBase*>(&target);
  if (cell == nullptr) return false;
  // The copy keeps the same CustomLayoutCellID and CustomLayoutID, so it names the same cell of
  // the same layout until a caller changes them.
  cell->fields_ = fields_;
  return true;
}

int32_t CTBLCustomLayoutCellBase::GetCustomLayoutCellID() const {
  return fields_.customLayoutCellId;
}
void CTBLCustomLayoutCellBase::SetCustomLayoutCellID(int32_t value) {
  SetIntProperty("CustomLayoutCellID", fields_.customLayoutCellId, value);
}
int32_t CTBLCustomLayoutCellBase::GetCustomLayoutID() const { return fields_.customLayoutId; }
void CTBLCustomLayoutCellBase::SetCustomLayoutID(int32_t value) {
  SetIntProperty("CustomLayoutID", fields_.customLayoutId, value);
}
int32_t CTBLCustomLayoutCellBase::GetLeft() const { return fields_.left; }
void CTBLCustomLayoutCellBase::SetLeft(int32_t value) {
  SetIntProperty("Left", fields_.left, value);
}
int32_t CTBLCustomLayoutCellBase::GetTop() const { return fields_.top; }
void CTBLCustomLayoutCellBase::SetTop(int32_t value) { SetIntProperty("Top", fields_.top, value); }
int32_t CTBLCustomLayoutCellBase::GetRight() const { return fields_.right; }
void CTBLCustomLayoutCellBase::SetRight(int32_t value) {
  // Right is itself covered: Left 1 with Right 2 spans two columns, Right - Left + 1.
  SetIntProperty("Right", fields_.right, value);
}
int32_t CTBLCustomLayoutCellBase::GetBottom() const { return fields_.bottom; }
void CTBLCustomLayoutCellBase::SetBottom(int32_t value) {
  SetIntProperty("Bottom", fields_.bottom, value);
}
int32_t CTBLCustomLayoutCellBase::GetStream() const { return fields_.stream; }
void CTBLCustomLayoutCellBase::SetStream(int32_t value) {
  SetIntProperty("Stream", fields_.stream, value);
}

}  // namespace corvana
