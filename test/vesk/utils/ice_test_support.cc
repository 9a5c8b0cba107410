// Copyright 2026 The vesk Authors

#include "vesk/utils/ice_test_support.h"

#include <utility>

#include "vesk/utils/ice.h"

namespace vesk::test {
namespace {

// Collects the newest message of each non-empty report in one process-wide list, which the guard's
// constructor and destructor clear, so two overlapping guards would share it.
std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
}

void Record(const diag::List& list) {
    if (list.Count() > 0) {
        Messages().push_back(list[list.Count() - 1].message);
    }
}

}  // namespace

ExpectedIces::ExpectedIces() {
    Messages().clear();
    SetIceReporter(&Record);
}

ExpectedIces::~ExpectedIces() {
    SetIceReporter(nullptr);
    Messages().clear();
}

std::vector<std::string> ExpectedIces::Take() {
    // Move construction leaves the shared list empty, ready for later reports.
    return std::move(Messages());
}

}  // namespace vesk::test
