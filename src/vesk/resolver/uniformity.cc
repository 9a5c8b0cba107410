#include "vesk/resolver/uniformity.h"

namespace vesk::resolver {

bool RunUniformityAnalysis(ProgramBuilder*, const DependencyGraph&) {
    // The analysis accepts every module until it is in place.
    return true;
}

}  // namespace vesk::resolver
