#pragma once

// The record model under the host's records: a record knows its table, key and fields, tracks the
// value each property had before it first changed, tells handlers of every change, loads itself
// from lower-case names and values, and writes itself into a serialisation tree.
//
// A record is read and written by one thread at a time; only its handlers and its previous values
// are locked, by two locks that are never held together.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/entities/data_context.h"
#include "display/entities/notify_property_changed.h"
#include "foundation/records/serialization_info.h"
#include "platform/lock.h"

namespace corvana {

enum class FieldType : uint32_t {
  Integer = 1,  // the value text is the decimal form
  Text = 2,
};

struct FieldDescriptor {
  std::string name;
  std::string value;
  FieldType type = FieldType::Integer;
};

// A record's values by name, for loading a record from whatever holds them.
class CKeyValueData {
 public:
  // A repeated name points to its newest value.
  void Add(std::string_view name, std::string_view value);
  // Looks the name up exactly and makes its value the current one, or none.
  bool Find(std::string_view name);
  int32_t Current() const { return current_; }
  // Empty when there is no current value.
  std::string_view CurrentValue() const;
  const std::vector<std::string>& Values() const { return values_; }

 private:
  std::map<std::string, int32_t, std::less<>> names_;
  std::vector<std::string> values_;
  int32_t current_ = -1;
};

// A one-to-many relation from a record's table to the child records whose foreign key field holds
// the record's key. The two numbers are the store's own.
struct CRelationInfo {
  std::string childTable;
  std::string foreignKey;
  uint32_t first = 0;
  uint32_t second = 0;
};

class CDBEntity : public INotifyPropertyChanged, public CSerializable {
 public:
  CDBEntity() = default;
  ~CDBEntity() override = default;

  virtual std::string GetTableName() const = 0;
  virtual std::string GetKeyName() const = 0;
  virtual bool HasKeyName() const;
  // Answers for the store; the display reads none of them.
  virtual int32_t QueryA() const = 0;
  virtual int32_t QueryB() const = 0;
  virtual int32_t QueryC() const = 0;
  virtual std::vector<CRelationInfo> GetRelations() const;
  virtual int32_t GetKey() const = 0;
  virtual void SetKey(int32_t key) = 0;
  // The fields in their order, each with its value as text.
  virtual std::vector<FieldDescriptor> GetFields() const = 0;
  // Adds every field under its lower-case name, empty values included.
  virtual void ToKeyValue(CKeyValueData& data) const;
  // Sets the fields whose lower-case names are present, without tracking or telling anyone.
  virtual void FromKeyValue(CKeyValueData& data);
  // Copies the fields alone into a record of the same type; false for a record of another type.
  virtual bool CopyTo(CDBEntity& target) const = 0;
  virtual uint32_t GetState() const;
  virtual void SetState(uint32_t state);
  virtual DataContext* GetDataContext() const;
  // Attaching to a store also takes the store's attach state; detaching keeps the state.
  virtual void SetDataContext(DataContext* context);
  virtual std::string QueryText() const;
  virtual int32_t QueryNumber() const;
  virtual int64_t GetKey64() const;
  virtual void CallSetKey(int32_t key);
  // A new record of the same table with the same fields; none for a table that is not registered.
  virtual std::unique_ptr<CDBEntity> Clone() const;
  // The value before the first change since the changes were last accepted; empty for none.
  virtual std::string GetPreviousValue(std::string_view property) const;
  virtual bool IsPropertyChanged(std::string_view property) const;
  virtual bool HasChanges() const;
  virtual void AcceptChanges();
  virtual int32_t QueryByName(std::string_view name) const;

  // The table's name.
  std::string GetName() const override;
  // Writes the fields with a value, under their names as listed.
  void Serialize(CSerializationInfo& info) const override;
  // Reads the fields stored under their lower-case names; the others keep their values.
  void Deserialize(const CSerializationInfo& info) override;

 protected:
  // The setters that every accessor uses: a new value is stored, its old one recorded once, and
  // the handlers are told; an equal value changes nothing.
  void SetIntProperty(std::string_view property, int32_t& field, int32_t value);
  void SetNameProperty(std::string& field, std::string_view value);

 private:
  void RecordPrevious(std::string_view property, const std::string& old);

  // The record's one thread.
  uint32_t state_ = 0;
  DataContext* dataContext_ = nullptr;  // the store's; it outlives the use of the record

  mutable CPlainLock previousLock_;
  std::map<std::string, std::string, std::less<>> previousValues_ GUARDED_BY(previousLock_);
};

}  // namespace corvana
