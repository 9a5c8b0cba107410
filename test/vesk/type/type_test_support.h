#ifndef SRC_VESK_TYPE_TYPE_TEST_SUPPORT_H_
#define SRC_VESK_TYPE_TYPE_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "vesk/diag/diagnostic.h"
#include "vesk/utils/ice.h"

namespace vesk::type::test {

/// IceRecorder installs an internal-error reporter that records the message of every report
/// while the recorder lives, and removes it on destruction.
class IceRecorder {
  public:
    IceRecorder() {
        Messages().clear();
        SetIceReporter(&Record);
    }
    ~IceRecorder() { SetIceReporter(nullptr); }

    /// @returns the messages recorded so far, in order
    const std::vector<std::string>& messages() const { return Messages(); }

    /// Forgets the messages recorded so far
    void Clear() { Messages().clear(); }

  private:
    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }
    static void Record(const diag::List& list) {
        // The reporter receives the whole list; the newest diagnostic is the last one.
        if (list.Count() > 0) {
            Messages().push_back(list[list.Count() - 1].message);
        }
    }
};

}  // namespace vesk::type::test

#endif  // SRC_VESK_TYPE_TYPE_TEST_SUPPORT_H_
