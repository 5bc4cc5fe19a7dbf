#include "show/AbsentParts.h"

#include "music/QorMp3Class.h"

namespace show {

// The background music is built: these two pass the show's calls on.
void StartMusic() { music::StartMusic(); }
void StopMusic() { music::StopMusic(true); }

// The feed and web-picture subsystems are not part of this build; these
// call points do nothing.
bool FeedsPaused = false;
void StartFeeds(TShowForm&, TPanel&, int) {}
void StopFeeds() {}
bool HandleFeedInput(const platform::Message&) { return false; }
void PrepareWebPictures(TRunDovrascreen&) {}
void ClearHarvestQueue() {}

}  // namespace show
