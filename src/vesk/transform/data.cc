/*
 * Keeps data records keyed by the address of their type info. A lookup tries the map's own
 * records, then a single record it only points to, then its base map, so nearer entries hide
 * farther ones.
 */
#include "vesk/transform/data.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::Data);

namespace vesk::transform {

Data::Data() = default;

Data::Data(const Data&) = default;

Data::~Data() = default;

Data& Data::operator=(const Data&) = default;

DataMap::DataMap() = default;

// Neither pointer is owned: base and record must outlive this map.
DataMap::DataMap(const DataMap* base, const Data* record) : held_(record), base_(base) {}

DataMap::DataMap(DataMap&&) = default;

DataMap::~DataMap() = default;

DataMap& DataMap::operator=(DataMap&&) = default;

void DataMap::Put(const utils::TypeInfo* type, std::unique_ptr<Data>&& record) {
    // Assigning destroys the record stored before, if any.
    records_[type] = std::move(record);
}

const Data* DataMap::Get(const utils::TypeInfo* type) const {
    if (!records_.empty()) {
        auto it = records_.find(type);
        if (it != records_.end()) {
            return it->second.get();
        }
    }
    if (held_ != nullptr && &held_->TypeInfo() == type) {
        return held_;
    }
    return base_ != nullptr ? base_->Get(type) : nullptr;
}

}  // namespace vesk::transform
