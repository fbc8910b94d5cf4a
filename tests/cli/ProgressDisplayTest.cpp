// The progress line plyr draws, against a clock the test moves and a FILE in memory: the rate and
// the time left are measured over the transfer's own wall time, the file and its place in a batch
// are named, a terminal gets a line redrawn in place and anything else one plain line per file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ConsoleNotifications.h"
#include "ProgressDisplay.h"

namespace {

// A display writing into memory, with a clock that moves only when the test says.
class Recorded {
 public:
  explicit Recorded(bool terminal) : out_(open_memstream(&buffer_, &size_)) {
    display.emplace(out_, terminal, [this] { return now; });
  }
  ~Recorded() {
    display.reset();
    std::fclose(out_);
    std::free(buffer_);
  }
  std::string text() {
    std::fflush(out_);
    return std::string(buffer_, size_);
  }
  // What a terminal shows at the end: the text after the last carriage return.
  std::string shownLine() {
    const std::string all = text();
    const size_t cr = all.rfind('\r');
    return cr == std::string::npos ? all : all.substr(cr + 1);
  }

  double now = 100.0;
  std::optional<plyr::ProgressDisplay> display;

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* out_;
};

using Script = std::function<void(plyr::ProgressDisplay&, double& now)>;

// A transfer of total bytes over seconds, in the given number of even steps.
Script transfer(const char* verb, uint64_t total, double seconds, int steps) {
  return [=](plyr::ProgressDisplay& d, double& now) {
    for (int i = 0; i <= steps; ++i) {
      d.update(verb, total * i / steps, total);
      if (i < steps) now += seconds / steps;
    }
  };
}

Script item(const std::string& name, size_t index, size_t count) {
  return [=](plyr::ProgressDisplay& d, double&) { d.beginItem(name, index, count); };
}

TEST(ProgressDisplay, PlainLinesNameEachFinishedFile) {
  const struct {
    const char* what;
    std::vector<Script> script;
    std::string expected;
  } cases[] = {
      {"a single file",
       {transfer("received", 1000, 2.0, 4)},
       "received 1.0 kB in 2.0 s (500 B/s)\n"},
      {"a file of a batch",
       {item("b.mp3", 2, 12), transfer("sent", 2000000, 4.0, 8)},
       "[2/12] b.mp3: sent 2.0 MB in 4.0 s (500.0 kB/s)\n"},
      {"a file on its own",
       {item("song.mp3", 1, 0), transfer("received", 3000000, 1.5, 3)},
       "song.mp3: received 3.0 MB in 1.5 s (2.0 MB/s)\n"},
      {"two files",
       {item("a.mp3", 1, 2), transfer("sent", 1000, 1.0, 1), item("b.mp3", 2, 2),
        transfer("sent", 4000, 2.0, 2)},
       "[1/2] a.mp3: sent 1.0 kB in 1.0 s (1.0 kB/s)\n[2/2] b.mp3: sent 4.0 kB in 2.0 s (2.0 "
       "kB/s)\n"},
      {"the last event twice",
       {transfer("received", 1000, 1.0, 1),
        [](plyr::ProgressDisplay& d, double&) { d.update("received", 1000, 1000); }},
       "received 1.0 kB in 1.0 s (1.0 kB/s)\n"},
      {"a transfer cut short",
       {transfer("received", 1000, 1.0, 1), item("x", 1, 1),
        [](plyr::ProgressDisplay& d, double&) {
          d.update("received", 0, 1000);
          d.update("received", 500, 1000);
        }},
       "received 1.0 kB in 1.0 s (1.0 kB/s)\n"},
      {"steps and connecting say nothing",
       {[](plyr::ProgressDisplay& d, double&) {
         d.beginStep("Connecting to the player (USB)...");
         d.tick();
         d.beginStep("Removing \\MUSIC\\A.MP3");
         d.endStep();
         d.finish();
       }},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorded r(false);
    for (const Script& step : c.script) step(*r.display, r.now);
    r.display->finish();
    EXPECT_EQ(r.text(), c.expected);
  }
}

TEST(ProgressDisplay, TerminalLineShowsMeasuredRateAndTimeLeft) {
  const struct {
    const char* what;
    std::vector<Script> script;
    std::vector<std::string> shown;     // parts of the line drawn last
    std::vector<std::string> notShown;  // and what it must not hold
  } cases[] = {
      {"a quarter after two seconds",
       {item("a.mp3", 1, 3),
        [](plyr::ProgressDisplay& d, double& now) {
          d.update("sent", 0, 4000000);
          now += 2.0;
          d.update("sent", 1000000, 4000000);
        }},
       {"[1/3] a.mp3 [", "]  25% 1.0 MB of 4.0 MB", "500.0 kB/s", "ETA 0:06", "\033[K"},
       {"\n"}},
      {"no figure before the rate means something",
       {item("a.mp3", 1, 3),
        [](plyr::ProgressDisplay& d, double& now) {
          d.update("sent", 0, 4000000);
          now += 0.3;
          d.update("sent", 1000000, 4000000);
        }},
       {"-- B/s", "ETA --:--"},
       {"kB/s"}},
      {"finished: the time it took",
       {item("long name.mp3", 12, 12), transfer("received", 6000000, 64.0, 4)},
       {"[12/12] long name.mp3 [########################] 100%", "93.8 kB/s", "in 1:04"},
       {"ETA"}},
      {"the rate counts from the transfer's first event",
       {item("a.mp3", 1, 1),
        [](plyr::ProgressDisplay& d, double& now) {
          now += 30.0;  // connecting and checking names: not part of the rate
          d.update("sent", 0, 1000000);
          now += 1.0;
          d.update("sent", 500000, 1000000);
        }},
       {"500.0 kB/s", "ETA 0:01"},
       {}},
      {"a short transfer shows its average once done",
       {item("a.mp3", 1, 1), transfer("sent", 100000, 0.25, 1)},
       {"400.0 kB/s", "in 0:00"},
       {"--"}},
      {"without an item, the verb names the work",
       {transfer("received", 1000, 1.0, 2)},
       {"received [", "100%"},
       {}},
      {"the file is named at once", {item("c.mp3", 3, 3)}, {"| [3/3] c.mp3"}, {"%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorded r(true);
    for (const Script& step : c.script) step(*r.display, r.now);
    const std::string line = r.shownLine();
    for (const std::string& part : c.shown) EXPECT_NE(line.find(part), std::string::npos) << line;
    for (const std::string& part : c.notShown)
      EXPECT_EQ(line.find(part), std::string::npos) << line;
  }
}

TEST(ProgressDisplay, SpinnerTurnsAndGoes) {
  Recorded r(true);
  r.display->beginStep("Connecting to the player (USB)...");
  EXPECT_EQ(r.shownLine(), "| Connecting to the player (USB)...\033[K");
  r.display->tick();
  EXPECT_EQ(r.shownLine(), "/ Connecting to the player (USB)...\033[K");
  r.display->beginStep("Removing \\MUSIC\\A.MP3");
  EXPECT_EQ(r.shownLine(), "/ Removing \\MUSIC\\A.MP3\033[K");
  r.display->endStep();
  EXPECT_EQ(r.shownLine(), "\033[K");
  const size_t before = r.text().size();
  r.display->tick();  // nothing drawn: nothing to turn
  EXPECT_EQ(r.text().size(), before);
}

// 64 events over one second, 1/64 s apart: the bar is drawn at the first, then at every seventh
// (7/64 s is the first step past a tenth of a second), and at the last: 11 times.
TEST(ProgressDisplay, BarRedrawsAtMostTenTimesASecond) {
  Recorded r(true);
  transfer("sent", 64000, 1.0, 64)(*r.display, r.now);
  const std::string all = r.text();
  EXPECT_EQ(std::count(all.begin(), all.end(), '\r'), 11) << all;
}

TEST(ProgressDisplay, BarStaysOnItsOwnLine) {
  Recorded r(true);
  r.display->update("sent", 0, 100);
  r.display->update("sent", 100, 100);
  r.display->finish();
  const std::string all = r.text();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), '\n');
  EXPECT_NE(all.find("100%"), std::string::npos);
}

TEST(ProgressDisplay, HumanDuration) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "0:00"},       {59.4, "0:59"}, {61, "1:01"},
               {3723, "1:02:03"}, {-1, "--:--"},  {1e9, "--:--"}};
  for (const auto& c : cases) EXPECT_EQ(plyr::humanDuration(c.seconds), c.text) << c.seconds;
}

// The control's message box about the optional title-image library: one note, not an error.
TEST(ConsoleNotifications, MessageBoxesAreNotesShownOnce) {
  testing::internal::CaptureStderr();
  {
    plyr::ConsoleNotifications console(true);
    for (int put = 0; put < 3; ++put) console.showMessage("ImageDll Loading Error", "Error");
    console.showMessage("Something else", "Warning");
    EXPECT_FALSE(console.failed());
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "plyr: note: the title-image library (IMAGEDLL.DLL) is not installed; files are sent "
            "without a title image\nplyr: note: Something else (Warning)\n");
}

}  // namespace
