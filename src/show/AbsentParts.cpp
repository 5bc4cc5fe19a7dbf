#include "show/AbsentParts.h"

namespace show {

// The music, feed and web-picture subsystems are not part of this build;
// these call points do nothing.
bool FeedsPaused = false;
void StartMusic() {}
void StopMusic() {}
void StartFeeds(TShowForm&, TPanel&, int) {}
void StopFeeds() {}
bool HandleFeedInput(const platform::Message&) { return false; }
void PrepareWebPictures(TRunDovrascreen&) {}
void ClearHarvestQueue() {}

}  // namespace show
