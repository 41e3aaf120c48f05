// The user's own voice: speech-dispatcher through libspeechd, loaded when
// the voice opens so that serpa runs where the library is not installed.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/keyboard.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/events.h"
#include "platform/shared_library.h"
#include "speech/voices.h"
#include "speech/wave_playback.h"

#ifdef SERPA_HAVE_SPEECHD
#include <speech-dispatcher/libspeechd.h>
#endif

namespace speech::voice_internal {

int SpeechdScale(int setting) { return std::clamp(setting * 10, -100, 100); }

bool IsBrazilian(const std::string& language) {
  std::string l = language;
  for (char& c : l) c = static_cast<char>(c == '_' ? '-' : std::tolower(static_cast<unsigned char>(c)));
  return l == "pt-br";
}

bool IsPortuguese(const std::string& language) {
  return language.size() >= 2 && std::tolower(static_cast<unsigned char>(language[0])) == 'p' &&
         std::tolower(static_cast<unsigned char>(language[1])) == 't' &&
         (language.size() == 2 || language[2] == '-' || language[2] == '_');
}

int PickSpeechdVoice(const std::vector<std::string>& languages, int number) {
  std::vector<int> list;
  for (size_t i = 0; i < languages.size(); ++i)
    if (IsBrazilian(languages[i])) list.push_back(static_cast<int>(i));
  if (list.empty())
    for (size_t i = 0; i < languages.size(); ++i)
      if (IsPortuguese(languages[i])) list.push_back(static_cast<int>(i));
  if (list.empty()) return -1;
  if (number < 1 || number > static_cast<int>(list.size())) number = 1;
  return list[static_cast<size_t>(number - 1)];
}

namespace {

#ifdef SERPA_HAVE_SPEECHD

struct Api {
  void* lib = nullptr;
  decltype(&spd_open2) open2 = nullptr;
  decltype(&spd_close) close = nullptr;
  decltype(&spd_say) say = nullptr;
  decltype(&spd_cancel) cancel = nullptr;
  decltype(&spd_set_notification_on) notification_on = nullptr;
  decltype(&spd_set_voice_rate) set_rate = nullptr;
  decltype(&spd_set_voice_pitch) set_pitch = nullptr;
  decltype(&spd_list_synthesis_voices) list_voices = nullptr;
  decltype(&free_spd_voices) free_voices = nullptr;
  decltype(&spd_set_synthesis_voice) set_voice = nullptr;
  decltype(&spd_set_language) set_language = nullptr;
  decltype(&spd_get_default_address) default_address = nullptr;
  decltype(&SPDConnectionAddress__free) free_address = nullptr;
};

struct VoiceList {
  bool listed = false;  // false: the list could not be had
  std::vector<std::string> names, languages;
};

// The server's voices, asked for on a connection of our own: the library's
// own list parser takes some fifteen seconds over espeak-ng's thirteen
// thousand voices, the server answers in one or two.
VoiceList ListVoices(const std::string& socket_path) {
  VoiceList list;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return list;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof a.sun_path ||
      (std::copy(socket_path.begin(), socket_path.end(), a.sun_path),
       connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)) {
    close(fd);
    return list;
  }
  const std::string ask = "SET SELF CLIENT_NAME user:serpa:voices\r\nLIST SYNTHESIS_VOICES\r\nQUIT\r\n";
  if (send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(ask.size())) {
    close(fd);
    return list;
  }
  std::string got, line;
  const int64_t give_up = platform::NowMs() + 20000;
  char buf[65536];
  bool done = false;
  while (!done && platform::NowMs() < give_up) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    size_t start = 0, end;
    while ((end = got.find('\n', start)) != std::string::npos) {
      line = got.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.compare(0, 4, "249-") == 0) {
        const size_t t1 = line.find('\t', 4);
        const size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
        if (t1 == std::string::npos) continue;
        list.names.push_back(line.substr(4, t1 - 4));
        list.languages.push_back(line.substr(t1 + 1, t2 == std::string::npos ? t2 : t2 - t1 - 1));
      } else if (line.compare(0, 4, "249 ") == 0) {
        list.listed = true;
        done = true;
        break;
      } else if (line.size() >= 4 && line[3] == ' ' && line[0] >= '3') {
        done = true;  // an error answer
        break;
      }
    }
    got.erase(0, start);
  }
  close(fd);
  return list;
}

// The longest Close waits for the speech still going to end.
constexpr int64_t kCloseWaitUs = 30 * 1000000LL;

// Messages said and not yet ended, as the library's callbacks report them
// from its own thread. An end can come before spd_say returns its number.
struct Messages {
  std::mutex m;
  std::condition_variable cv;
  std::set<size_t> open;
  std::set<size_t> ended_early;
};

Messages& Msgs() {
  static Messages* m = new Messages;  // the library's thread may outlive us
  return *m;
}

void OnEnd(size_t id, size_t, SPDNotificationType) {
  Messages& g = Msgs();
  {
    std::lock_guard<std::mutex> lock(g.m);
    if (!g.open.erase(id)) g.ended_early.insert(id);
    g.cv.notify_all();
  }
  platform::PostMessage(kVoiceWakeMessage);
}

template <typename F>
bool Load(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(platform::SharedLibrarySymbol(lib, name));
  return f != nullptr;
}

// The library stays loaded for the run: its thread may still be ending.
bool LoadApi(Api& a, std::string& why) {
  a.lib = platform::LoadSharedLibrary("libspeechd.so.2");
  if (!a.lib) {
    why = "biblioteca libspeechd ausente (" + platform::SharedLibraryError() + ")";
    return false;
  }
  bool ok = Load(a.lib, "spd_open2", a.open2) && Load(a.lib, "spd_close", a.close) &&
            Load(a.lib, "spd_say", a.say) && Load(a.lib, "spd_cancel", a.cancel) &&
            Load(a.lib, "spd_set_notification_on", a.notification_on) &&
            Load(a.lib, "spd_set_voice_rate", a.set_rate) && Load(a.lib, "spd_set_voice_pitch", a.set_pitch) &&
            Load(a.lib, "spd_list_synthesis_voices", a.list_voices) &&
            Load(a.lib, "free_spd_voices", a.free_voices) &&
            Load(a.lib, "spd_set_synthesis_voice", a.set_voice) && Load(a.lib, "spd_set_language", a.set_language) &&
            Load(a.lib, "spd_get_default_address", a.default_address) &&
            Load(a.lib, "SPDConnectionAddress__free", a.free_address);
  if (!ok) why = "biblioteca libspeechd incompleta";
  return ok;
}

// The library's calls wait for the server's answer with no bound, so they
// are made on a thread of our own: a server that stops answering leaves that
// thread waiting, never the program. Texts wait for it in a queue.
struct Link {
  std::unique_ptr<Api> api;
  SPDConnection* c = nullptr;
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::string> texts;  // UTF-8, waiting to be said
  bool cancel = false;            // a stop waiting to be sent
  bool quit = false;
  bool finished = false;          // the thread has ended
  bool lost = false;              // the server refused a text
  int64_t call_since_ms = -1;     // when the call in progress began; -1 none
  uint64_t stops = 0;             // a text said before a stop is not waited for
};

// A call that has not come back after this long means the server is stuck.
std::atomic<int> g_stuck_call_ms{3000};

void RunLink(std::shared_ptr<Link> link) {
  Link& l = *link;
  std::unique_lock<std::mutex> lock(l.m);
  for (;;) {
    l.cv.wait(lock, [&] { return l.quit || l.cancel || !l.texts.empty(); });
    if (l.quit) break;
    if (l.cancel) {
      l.cancel = false;
      l.call_since_ms = platform::NowMs();
      lock.unlock();
      l.api->cancel(l.c);
      lock.lock();
      l.call_since_ms = -1;
      l.cv.notify_all();
      continue;
    }
    const std::string text = std::move(l.texts.front());
    l.texts.pop_front();
    const uint64_t stops = l.stops;
    l.call_since_ms = platform::NowMs();
    lock.unlock();
    const int id = l.api->say(l.c, SPD_TEXT, text.c_str());
    lock.lock();
    l.call_since_ms = -1;
    if (id < 0) {
      l.lost = true;
      l.texts.clear();
    } else if (stops == l.stops) {
      Messages& g = Msgs();
      std::lock_guard<std::mutex> msgs(g.m);
      if (!g.ended_early.erase(static_cast<size_t>(id))) g.open.insert(static_cast<size_t>(id));
    }
    l.cv.notify_all();
    platform::PostMessage(kVoiceWakeMessage);
  }
  l.finished = true;
  l.cv.notify_all();
}

class SpeechdVoice final : public Voice {
 public:
  explicit SpeechdVoice(std::shared_ptr<Link> link) : link_(std::move(link)) {
    thread_ = std::thread(RunLink, link_);
  }
  ~SpeechdVoice() override {
    bool ended;
    {
      std::unique_lock<std::mutex> lock(link_->m);
      link_->quit = true;
      link_->cv.notify_all();
      ended = link_->cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return link_->finished; });
    }
    if (ended) {
      thread_.join();
      link_->api->close(link_->c);
    } else {
      thread_.detach();  // stuck in a call: it keeps the link alive
    }
    Messages& g = Msgs();
    std::lock_guard<std::mutex> lock(g.m);
    g.open.clear();
    g.ended_early.clear();
  }

  void Speak(const std::string& text) override {
    const std::string t = SapiPrepareText(text);
    if (t.empty() || lost_) return;
    if (StopOnKey() && console::KeyPressed()) return;
    std::lock_guard<std::mutex> lock(link_->m);
    link_->texts.push_back(platform::ToUtf8(t));
    link_->cv.notify_all();
  }

  bool Busy(int) override {
    if (StopOnKey() && console::KeysWaiting() > 0) {
      Stop();
      return false;
    }
    bool waiting, refused, stuck;
    {
      // Texts still going to the server count as speech; the thread's
      // answer is waited on as an end notice is: at most 20 ms.
      std::unique_lock<std::mutex> lock(link_->m);
      auto in_hand = [&] { return !link_->texts.empty() || link_->call_since_ms >= 0; };
      link_->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return !in_hand() || link_->lost; });
      waiting = in_hand();
      refused = link_->lost;
      stuck = link_->call_since_ms >= 0 && platform::NowMs() - link_->call_since_ms > g_stuck_call_ms;
    }
    if (refused || stuck) {
      Lost();
      return false;
    }
    Messages& g = Msgs();
    bool busy;
    {
      std::unique_lock<std::mutex> lock(g.m);
      // As a speak-complete event is waited on: at most 20 ms.
      if (!waiting) g.cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return g.open.empty(); });
      busy = waiting || !g.open.empty();
      if (!busy) g.ended_early.clear();
    }
    if (busy && ServerGone()) {
      Lost();
      busy = false;
    }
    if (busy) platform::PostMessage(kVoiceWakeMessage);
    return busy;
  }

  void Stop() override {
    {
      std::lock_guard<std::mutex> lock(link_->m);
      link_->texts.clear();
      link_->cancel = !lost_;
      ++link_->stops;
      link_->cv.notify_all();
    }
    Messages& g = Msgs();
    std::lock_guard<std::mutex> lock(g.m);
    g.open.clear();
  }

  void Close() override {
    // The end notices come from the server; one that never comes (a stuck
    // module) must not hold the program for ever, so the wait is bounded.
    const int64_t give_up = platform::NowUs() + kCloseWaitUs;
    while (Busy(0)) {
      if (platform::NowUs() > give_up) {
        Stop();
        break;
      }
      console::Delay(300);
    }
  }

 private:
  // The server went away mid-speech: its end notices will never come.
  bool ServerGone() const {
    pollfd p{link_->c->socket, 0, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
  }

  // The server is gone or stuck: nothing more is sent, nothing is waited for.
  void Lost() {
    if (!lost_) std::fprintf(stderr, "%s\n", platform::ToUtf8("serpa: speech-dispatcher: conex\xE3o perdida com o servidor").c_str());
    lost_ = true;
    {
      std::lock_guard<std::mutex> lock(link_->m);
      link_->texts.clear();
    }
    Messages& g = Msgs();
    std::lock_guard<std::mutex> lock(g.m);
    g.open.clear();
  }

  std::shared_ptr<Link> link_;
  std::thread thread_;
  bool lost_ = false;
};

// Opens the connection and sets the voice up; nullptr and why on failure.
std::shared_ptr<Link> Connect(int voice, int rate, int pitch, std::string& why) {
  auto api = std::make_unique<Api>();
  if (!LoadApi(*api, why)) return nullptr;
  // Pointed at a server of its own (SPEECHD_ADDRESS), serpa never starts
  // one; else the library starts the user's as its other clients do.
  const char* address = std::getenv("SPEECHD_ADDRESS");
  const int autospawn = address && *address ? 0 : 1;
  char* error = nullptr;
  SPDConnection* c = api->open2("serpa", "main", nullptr, SPD_MODE_THREADED, nullptr, autospawn, &error);
  if (!c) {
    why = std::string("sem servidor (") + (error ? error : "?") + ")";
    std::free(error);
    return nullptr;
  }
  VoiceList voices;
  char* address_error = nullptr;
  if (SPDConnectionAddress* where = api->default_address(&address_error)) {
    if (where->method == SPD_METHOD_UNIX_SOCKET && where->unix_socket_name)
      voices = ListVoices(where->unix_socket_name);
    api->free_address(where);
  }
  std::free(address_error);
  if (!voices.listed) {
    // Another kind of address: the library's slower list.
    if (SPDVoice** list = api->list_voices(c)) {
      voices.listed = true;
      for (SPDVoice** v = list; *v; ++v) {
        voices.names.emplace_back((*v)->name ? (*v)->name : "");
        voices.languages.emplace_back((*v)->language ? (*v)->language : "");
      }
      api->free_voices(list);
    }
  }
  std::vector<std::string>& names = voices.names;
  std::vector<std::string>& languages = voices.languages;
  if (names.empty()) {
    api->close(c);
    why = "o servidor n\xE3o tem voz";
    return nullptr;
  }
  const int chosen = PickSpeechdVoice(languages, voice);
  if (chosen >= 0) {
    api->set_language(c, languages[static_cast<size_t>(chosen)].c_str());
    api->set_voice(c, names[static_cast<size_t>(chosen)].c_str());
  }
  // 0 keeps the rate and pitch the user gave the server.
  if (rate != 0) api->set_rate(c, SpeechdScale(rate));
  if (pitch != 0) api->set_pitch(c, SpeechdScale(pitch));
  c->callback_end = OnEnd;
  c->callback_cancel = OnEnd;
  api->notification_on(c, SPD_END);
  api->notification_on(c, SPD_CANCEL);
  auto link = std::make_shared<Link>();
  link->api = std::move(api);
  link->c = c;
  return link;
}

// The longest wait for the server to take the connection and list its voices
// (the list alone may take 20 s on a slow machine).
std::atomic<int> g_open_wait_ms{25000};

struct OpenJob {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::shared_ptr<Link> link;
  std::string why;
};

#endif  // SERPA_HAVE_SPEECHD

}  // namespace

void SetSpeechdWaits(int open_ms, int stuck_call_ms) {
#ifdef SERPA_HAVE_SPEECHD
  g_open_wait_ms = open_ms;
  g_stuck_call_ms = stuck_call_ms;
#else
  (void)open_ms, (void)stuck_call_ms;
#endif
}

std::unique_ptr<Voice> OpenSpeechdVoice(int voice, int rate, int pitch, std::string& why) {
#ifdef SERPA_HAVE_SPEECHD
  // A server that takes the connection and never answers would hold the
  // start for ever: the opening runs on a thread and is waited for a while.
  auto job = std::make_shared<OpenJob>();
  std::thread([job, voice, rate, pitch] {
    std::string why;
    std::shared_ptr<Link> link = Connect(voice, rate, pitch, why);
    std::lock_guard<std::mutex> lock(job->m);
    job->link = std::move(link);
    job->why = why;
    job->done = true;
    job->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(job->m);
  if (!job->cv.wait_for(lock, std::chrono::milliseconds(g_open_wait_ms.load()), [&] { return job->done; })) {
    why = "o servidor n\xE3o responde";
    return nullptr;
  }
  if (!job->link) {
    why = job->why;
    return nullptr;
  }
  return std::make_unique<SpeechdVoice>(job->link);
#else
  (void)voice, (void)rate, (void)pitch;
  why = "serpa foi compilado sem libspeechd";
  return nullptr;
#endif
}

}  // namespace speech::voice_internal
