#include "bench/table_figures.h"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_data.h"
#include "bench/floors.h"
#include "bench/heap_accounting.h"
#include "bench/measure.h"
#include "database/global_user_entry.h"
#include "database/littlebigdatabase.h"
#include "database/timestamps.h"
#include "database/url_entry.h"

namespace bench {
namespace {

const floors::FieldKey& Key() {
  static const floors::FieldKey key(floors::FieldKey::InstalledPassphrase());
  return key;
}

// The timestamp a store or refresh writes now (the sandbox's clock stands
// still), worked out before anything is timed.
std::string NowText() {
  char text[15];
  MakeTimestampText(text, sizeof text);
  return text;
}

// A plain user record as the session check hands it to the recall.
std::unique_ptr<CGlobalUserEntry> Owner(const std::string& userId, const char* profile) {
  auto user = std::make_unique<CGlobalUserEntry>();
  std::snprintf(user->m_szUserId, sizeof user->m_szUserId, "%s", userId.c_str());
  std::snprintf(user->m_szProfile, sizeof user->m_szProfile, "%s", profile);
  return user;
}

void Restore(const std::string& path, const std::string& text) {
  if (!WriteWholeFile(path, text)) Fail("cannot write " + path);
}

// What a change left in the file, after the call and after its floor, each
// from the same table: the floor must write the very bytes the call writes.
void CheckSameResult(const std::string& path, const std::string& table, const std::function<void()>& call,
                     const std::function<void()>& floor, const std::string& what) {
  std::string byCall;
  std::string byFloor;
  Restore(path, table);
  call();
  ReadWholeFile(path, byCall);
  Restore(path, table);
  floor();
  ReadWholeFile(path, byFloor);
  if (byCall != byFloor) Fail("the " + what + " floor wrote another table than the " + what);
  if (byCall == table) Fail("the " + what + " did not change the table");
}

struct Growth {
  Timing recall;
  Timing store;
  std::size_t recallPeak = 0;
  std::size_t storePeak = 0;
  std::size_t fileSize = 0;
};

const char kNewUrl[] = "https://accounts.example.com/new/signin?from=bench";
const char kNewLogin[] = "new.member@mail.example.org";
const char kNewPassword[] = "n3w-Pa55!";

// Recall of the last record and store of a new one in `table`, each beside
// its floor.
Growth MeasureUrlTable(CLittleBigDataBase& db, const UrlTable& table, int reps) {
  const std::string path = db.m_szUrlDbPath;
  const floors::FieldKey& key = Key();
  Growth g;
  g.fileSize = table.text.size();
  const auto restore = [&] { Restore(path, table.text); };
  restore();

  const auto user = Owner(table.lastUserId, "101");
  auto found = std::make_unique<CUrlEntry>();
  floors::PlainRecord plain;
  g.recall = Measure(
      reps, [] {},
      [&] {
        ResetHeapPeak();
        const std::size_t before = HeapInUse();
        if (FAILED(db.FindUrlRecord(*user, table.lastUrl.c_str(), *found, 1, nullptr)) || !found->GetFoundFlag() ||
            table.lastUrl != found->m_szUrl) {
          Fail("the recall did not find the last record");
        }
        g.recallPeak = std::max(g.recallPeak, HeapPeak() - before);
      },
      [&] {
        if (!floors::RecallFloor(path, key, table.lastUserId, table.lastUrl, plain)) {
          Fail("the recall floor did not find the last record");
        }
      });
  if (plain.field[2] != found->m_szLogin || plain.field[3] != found->m_szPassword ||
      plain.field[4] != std::string(found->m_szTimestamp) + "\t" + found->m_szFlags) {
    Fail("the recall floor found another record than the recall");
  }

  const std::string now = NowText();
  const auto store = [&] {
    if (FAILED(db.StoreUrlRecord(table.lastUserId.c_str(), kNewUrl, kNewLogin, kNewPassword, -1, STORE_QUIET,
                                 STORE_KIND_PAGE))) {
      Fail("the store failed");
    }
  };
  const auto storeFloor = [&] {
    if (!floors::StoreFloor(path, key, table.lastUserId, kNewUrl, kNewLogin, kNewPassword, now)) {
      Fail("the store floor failed");
    }
  };
  g.store = Measure(
      reps, restore,
      [&] {
        ResetHeapPeak();
        const std::size_t before = HeapInUse();
        store();
        g.storePeak = std::max(g.storePeak, HeapPeak() - before);
      },
      storeFloor);
  CheckSameResult(path, table.text, store, storeFloor, "store");
  return g;
}

std::string HeapNote(std::size_t peak, std::size_t fileSize) {
  char text[96];
  std::snprintf(text, sizeof text, "heap peak %s = %.1f x file (%s)", Megabytes(peak).c_str(),
                static_cast<double>(peak) / static_cast<double>(fileSize), Megabytes(fileSize).c_str());
  return text;
}

}  // namespace

void UrlFigures(const std::vector<DataPlace>& places) {
  const UrlTable table = MakeUrlTable(10000, 100);
  std::vector<Growth> results;
  for (const DataPlace& place : places) results.push_back(MeasureUrlTable(*place.db, table, 9));
  for (std::size_t i = 0; i < places.size(); ++i) {
    PrintFigure("recall (10000 records" + places[i].label + ")", results[i].recall, places[i].goal);
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    PrintFigure("store (10000 records" + places[i].label + ")", results[i].store, places[i].goal);
  }
}

void SessionFigures(const std::vector<DataPlace>& places) {
  const floors::FieldKey& key = Key();
  // Never expires: the check reads the table and writes nothing.
  const UserTable lasting = MakeUserTable(1000, "103", "-1");
  for (const DataPlace& place : places) {
    CLittleBigDataBase& db = *place.db;
    const std::string path = db.m_szGlobalDbPath;
    Restore(path, lasting.text);
    char userId[kFieldBufferSize];
    floors::Session session;
    const Timing t = Measure(
        15, [] {},
        [&] {
          bool loggedOn = false;
          if (FAILED(db.GetLoggedOnUserId(userId, loggedOn, 0, nullptr)) || !loggedOn ||
              lasting.loggedOnId != userId) {
            Fail("the session check did not find the logged-on user");
          }
        },
        [&] {
          if (!floors::SessionCheckFloor(path, key, session) || session.userId != lasting.loggedOnId) {
            Fail("the session check floor did not find the logged-on user");
          }
        });
    PrintFigure("session check (1000 users" + place.label + ")", t, place.goal);
  }
  // A session that expires: every valid check refreshes its time, which
  // rewrites the table. Ten minutes before the clock's time, after the
  // account's logon.
  const UserTable expiring = MakeUserTable(1000, "101", "09032026065503");
  const std::string now = NowText();
  for (const DataPlace& place : places) {
    CLittleBigDataBase& db = *place.db;
    const std::string path = db.m_szGlobalDbPath;
    char userId[kFieldBufferSize];
    floors::Session session;
    const auto refresh = [&] {
      bool loggedOn = false;
      if (FAILED(db.GetLoggedOnUserId(userId, loggedOn, 0, nullptr)) || !loggedOn || expiring.loggedOnId != userId) {
        Fail("the refreshing session check did not find the logged-on user");
      }
    };
    const auto refreshFloor = [&] {
      if (!floors::SessionRefreshFloor(path, db.m_szConfigPath, key, now, session) ||
          session.userId != expiring.loggedOnId) {
        Fail("the session refresh floor did not refresh the logged-on user");
      }
    };
    const Timing t = Measure(15, [&] { Restore(path, expiring.text); }, refresh, refreshFloor);
    CheckSameResult(path, expiring.text, refresh, refreshFloor, "session refresh");
    PrintFigure("session refresh (1000 users" + place.label + ")", t, place.goal, "(check that rewrites the table)");
  }
}

void GrowthFigures(const std::vector<DataPlace>& places) {
  PrintNote("\ngrowth");
  PrintHeader();
  struct Size {
    int records;
    int reps;
  };
  const Size sizes[] = {{1000, 15}, {10000, 7}, {100000, 3}};
  constexpr int kSizes = 3;
  // results[size][place]
  std::vector<std::vector<Growth>> results(kSizes);
  for (int i = 0; i < kSizes; ++i) {
    const Size& s = sizes[i];
    const UrlTable table = MakeUrlTable(s.records, 100);
    for (const DataPlace& place : places) results[i].push_back(MeasureUrlTable(*place.db, table, s.reps));
    const std::string n = std::to_string(s.records);
    for (std::size_t p = 0; p < places.size(); ++p) {
      const Growth& g = results[i][p];
      PrintFigure("recall (" + n + places[p].label + ")", g.recall, places[p].goal, HeapNote(g.recallPeak, g.fileSize));
    }
    for (std::size_t p = 0; p < places.size(); ++p) {
      const Growth& g = results[i][p];
      PrintFigure("store (" + n + places[p].label + ")", g.store, places[p].goal, HeapNote(g.storePeak, g.fileSize));
    }
  }
  // Linear growth: the cost of a record at 100,000 records against its cost
  // at 1,000.
  const auto perRecord = [](double ms, int records) { return ms * 1000.0 / records; };
  for (std::size_t p = 0; p < places.size(); ++p) {
    PrintRatio("recall us/record 100k:1k" + places[p].label, perRecord(results[2][p].recall.value, 100000),
               perRecord(results[0][p].recall.value, 1000), 1.2, "(linear: at most 1.2)");
  }
  for (std::size_t p = 0; p < places.size(); ++p) {
    PrintRatio("store us/record 100k:1k" + places[p].label, perRecord(results[2][p].store.value, 100000),
               perRecord(results[0][p].store.value, 1000), 1.2, "(linear: at most 1.2)");
  }
  // The memory a call holds against the file, in megabytes so that the
  // columns read as the lines above them; the same wherever the file is.
  const Growth& largest = results[2][0];
  const double fileMegabytes = static_cast<double>(largest.fileSize) / (1024.0 * 1024.0);
  PrintRatio("recall heap:file 100k (MB)", static_cast<double>(largest.recallPeak) / (1024.0 * 1024.0), fileMegabytes,
             4.0, "(heap peak of a recall against the file)");
  PrintRatio("store heap:file 100k (MB)", static_cast<double>(largest.storePeak) / (1024.0 * 1024.0), fileMegabytes,
             2.0, "(heap peak of a store against the file)");
}

}  // namespace bench
