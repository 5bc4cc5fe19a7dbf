// Where the show starts and stops the parts that live in subsystems of
// their own: the background music, the news feeds and the pictures taken
// from web pages. Each call point sits where the show's order puts it.
#pragma once

#include "platform/Window.h"

namespace rss {
extern bool FeedsPaused;
}

namespace show {

class TRunDovrascreen;
class TShowForm;
struct TPanel;

// Background music (music/QorMp3Class): started by the show window's
// FormShow, stopped by its FormClose.
void StartMusic();
void StopMusic();
// News feeds (show/ShowFeeds): started after the show is up with the first
// delay in seconds, stopped on close (which also deletes their page files).
void StartFeeds(TShowForm& form, TPanel& panel, int firstDelaySeconds);
void StopFeeds();
// A key or button message that is not a show key: true when it was a feed
// action (the feed windows exist and took it).
bool HandleFeedInput(const platform::Message& message);
// Set while the space bar pauses the feeds (the feed engine's own flag);
// stays clear without feeds.
using rss::FeedsPaused;
// Web pictures (webpics/WebPictures): the runner's first tick, the
// harvester's queue emptied on close, and a runner that goes away no longer
// woken by the harvester.
void PrepareWebPictures(TRunDovrascreen& runner);
void ClearHarvestQueue();
void ForgetWebRunner(const TRunDovrascreen& runner);

}  // namespace show
