#include "vesk/transform/data.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::Data);

namespace vesk::transform {

Data::Data() = default;

Data::Data(const Data&) = default;

Data::~Data() = default;

Data& Data::operator=(const Data&) = default;

DataMap::DataMap() = default;

DataMap::DataMap(DataMap&&) = default;

DataMap::~DataMap() = default;

DataMap& DataMap::operator=(DataMap&&) = default;

void DataMap::Put(const utils::TypeInfo* type, std::unique_ptr<Data>&& record) {
    // Assigning destroys the record stored before, if any.
    records_[type] = std::move(record);
}

const Data* DataMap::Get(const utils::TypeInfo* type) const {
    auto it = records_.find(type);
    return it != records_.end() ? it->second.get() : nullptr;
}

}  // namespace vesk::transform
