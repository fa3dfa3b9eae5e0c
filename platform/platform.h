#pragma once
// The services one running app is given. A test makes its own set (manual clock, offscreen display,
// throwaway directories), so two apps can run side by side in one process.
namespace drn {

class Clock;
class UtcClock;
class EventLoop;
class Display;
class SceneManager;
class Transitions;
class Input;
class Theme;
class HttpClient;
class Files;
class Prefs;
class Native;
class AdsSdk;

struct Platform {
  const Clock& clock;
  const UtcClock& utc;
  EventLoop& loop;
  Display& display;  // stage, screen metrics, fonts, resources, capture and blur
  SceneManager& scenes;
  Transitions& transitions;
  Input& input;
  Theme& theme;
  HttpClient& http;
  Files& files;
  Prefs& prefs;
  Native& native;
  AdsSdk& ads;
};

}  // namespace drn
