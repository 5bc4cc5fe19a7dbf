// Where the show starts and stops the parts that live in subsystems of
// their own: the background music, the news feeds and the pictures taken
// from web pages. Each call point sits where the show's order puts it; one
// whose subsystem is not built yet does nothing, and the show runs without
// it meanwhile.
#pragma once

#include "platform/Window.h"

namespace show {

class TRunDovrascreen;
class TShowForm;
struct TPanel;

// Background music (music/QorMp3Class): started by the show window's
// FormShow, stopped by its FormClose.
void StartMusic();
void StopMusic();
// News feeds (absent): started after the show is up, stopped on close.
void StartFeeds(TShowForm& form, TPanel& panel, int mode);
void StopFeeds();
// The feed window's input handling (absent): it takes no message.
bool HandleFeedInput(const platform::Message& message);
// Set while the space bar pauses the feeds; stays clear without feeds.
extern bool FeedsPaused;
// Web pictures (webpics/WebPictures): the runner's first tick, the
// harvester's queue emptied on close, and a runner that goes away no longer
// woken by the harvester.
void PrepareWebPictures(TRunDovrascreen& runner);
void ClearHarvestQueue();
void ForgetWebRunner(const TRunDovrascreen& runner);

}  // namespace show
