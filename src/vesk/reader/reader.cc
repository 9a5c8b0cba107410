// Copyright 2026 The vesk Authors

#include "vesk/reader/reader.h"

namespace vesk::reader {

Reader::Reader() = default;

Reader::~Reader() = default;

}  // namespace vesk::reader
