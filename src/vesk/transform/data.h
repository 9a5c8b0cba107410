#ifndef SRC_VESK_TRANSFORM_DATA_H_
#define SRC_VESK_TRANSFORM_DATA_H_

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>

#include "vesk/utils/castable.h"

namespace vesk::transform {

/// Data is the base of every configuration record handed to a transform and of every result
/// record a transform hands back.
class Data : public vesk::utils::Castable<Data> {
  public:
    /// Constructor
    Data();
    /// Copy constructor
    Data(const Data&);
    /// Destructor
    ~Data() override;
    /// Copy assignment
    /// @returns this record
    Data& operator=(const Data&);
};

/// DataMap holds at most one record per record class, keyed by the exact class of the record.
/// The map owns its records. It can be moved but not copied. A map made over another one (its
/// base) also finds the records of the base, for the classes it holds no record of; it may hold
/// one record it does not own.
class DataMap {
  public:
    /// Constructor: an empty map
    DataMap();
    /// Constructor: a map over `base` holding `record`, which it does not own, under the
    /// record's exact class; both must outlive the map
    /// @param base the map whose records this one finds where it holds none of the class
    /// @param record the record, or null
    DataMap(const DataMap* base, const Data* record);
    /// Move constructor
    DataMap(DataMap&&);
    /// Destructor: deletes every record
    ~DataMap();
    /// Move assignment: deletes the records held so far
    /// @returns this map
    DataMap& operator=(DataMap&&);

    DataMap(const DataMap&) = delete;
    DataMap& operator=(const DataMap&) = delete;

    /// Constructs a record of class T from `args` and stores it under T, replacing (and
    /// deleting) a record already stored under T.
    /// @param args the constructor arguments of T
    template <typename T, typename... ARGS>
    void Add(ARGS&&... args) {
        static_assert(std::is_base_of_v<Data, T>, "T must derive from transform::Data");
        Put(&vesk::utils::TypeInfo::Of<T>(), std::make_unique<T>(std::forward<ARGS>(args)...));
    }

    /// @returns the record stored under exactly the class T, here or else in the base, or null.
    /// A record of a class derived from T is not found.
    template <typename T>
    const T* Get() const {
        static_assert(std::is_base_of_v<Data, T>, "T must derive from transform::Data");
        return static_cast<const T*>(Get(&vesk::utils::TypeInfo::Of<T>()));
    }

    /// @returns the number of records the map owns
    size_t Count() const { return records_.size(); }

    /// @returns true when the map owns no record
    bool IsEmpty() const { return records_.empty(); }

  private:
    void Put(const vesk::utils::TypeInfo* type, std::unique_ptr<Data>&& record);
    const Data* Get(const vesk::utils::TypeInfo* type) const;

    std::unordered_map<const vesk::utils::TypeInfo*, std::unique_ptr<Data>> records_;
    const Data* held_ = nullptr;
    const DataMap* base_ = nullptr;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_DATA_H_
