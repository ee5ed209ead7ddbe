/*
 * Works out which accounts are logged on, since when, and when the machine booted, and presents
 * the result as registry keys under HKEY_USERS. UserKeys asks the current account service for the
 * boot time and the accounts, converts their times to FILETIME ticks and builds the key list; a
 * static object registers it during static initialisation. The current service is one global
 * pointer guarded by a mutex. Null selects the machine's own service, which reads passwd, utmp and
 * /proc, while tests install a list of accounts.
 */
#include "platform/system/accounts.h"

#include <pwd.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#include <utmpx.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/registry/presented_keys.h"
#include "platform/registry/registry.h"
#include "platform/system/clock.h"

namespace platform::system {
namespace {

// The entry's strings point into buffer, so the name is copied out before the buffer goes. Each
// ERANGE doubles the size: from 4096 that gives nine tries up to 1 MiB, then no name. An unknown
// uid, another error or an empty name also gives nullopt.
std::optional<std::string> PasswdName(uid_t uid) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t size = hint > 0 ? static_cast<std::size_t>(hint) : 4096;
  for (; size <= (1u << 20); size *= 2) {
    std::vector<char> buffer(size);
    passwd entry{};
    passwd* result = nullptr;
    const int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
    if (rc == ERANGE) continue;
    if (rc != 0 || result == nullptr || result->pw_name == nullptr || *result->pw_name == '\0') return std::nullopt;
    return std::string(result->pw_name);
  }
  return std::nullopt;
}

// The btime line holds whole seconds, so "btime 1700000000" becomes 1700000000000. A result of 0
// means the boot time is unknown; SessionLeaderStart then gives up.
std::int64_t BootTimeFromProc() {
  std::ifstream stat("/proc/stat");
  std::string line;
  while (std::getline(stat, line)) {
    if (line.rfind("btime ", 0) == 0) {
      long long seconds = 0;
      if (std::istringstream(line.substr(6)) >> seconds && seconds > 0) return seconds * 1000;
    }
  }
  // Without /proc: now minus the time since boot.
  timespec real{}, boot{};
  // CLOCK_BOOTTIME counts time spent suspended; CLOCK_MONOTONIC would leave it out and put the
  // boot too late.
  if (clock_gettime(CLOCK_REALTIME, &real) == 0 && clock_gettime(CLOCK_BOOTTIME, &boot) == 0) {
    const std::int64_t realMs = static_cast<std::int64_t>(real.tv_sec) * 1000 + real.tv_nsec / 1000000;
    const std::int64_t bootMs = static_cast<std::int64_t>(boot.tv_sec) * 1000 + boot.tv_nsec / 1000000;
    return realMs - bootMs;
  }
  return 0;
}

// The latest login record of the user since the boot: a machine that went
// down without logging its users out keeps their old records. The utmp
// reader is not reentrant.
std::optional<std::int64_t> LoginRecordStart(const std::string& name, std::int64_t bootMs) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::optional<std::int64_t> latest;
  // The read position is shared by the whole process, so every search rewinds first.
  setutxent();
  while (const utmpx* entry = getutxent()) {
    if (entry->ut_type != USER_PROCESS) continue;
    // ut_user has no terminating NUL when the name fills it, so the array size bounds the length.
    const std::string_view user(entry->ut_user, strnlen(entry->ut_user, sizeof entry->ut_user));
    if (user != name) continue;
    const std::int64_t ms =
        static_cast<std::int64_t>(entry->ut_tv.tv_sec) * 1000 + static_cast<std::int64_t>(entry->ut_tv.tv_usec) / 1000;
    if (ms < bootMs) continue;
    if (!latest || ms > *latest) latest = ms;
  }
  endutxent();
  return latest;
}

// The start of the process's session: when its session leader started.
std::optional<std::int64_t> SessionLeaderStart(std::int64_t bootMs) {
  const pid_t sid = getsid(0);
  if (sid <= 0 || bootMs <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(sid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  // The command name may hold blanks and parentheses; the fields after it
  // begin with the state, and the start time is the 20th of them.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  int read = 0;
  while (read < 20 && (fields >> field)) ++read;
  if (read < 20 || field.empty() || field.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  // At most 15 digits keep stoll from throwing and ticks * 1000 within 64 bits. At 100 ticks per
  // second, 250 ticks put the start 2500 ms after the boot.
  if (ticksPerSecond <= 0 || field.size() > 15) return std::nullopt;
  const long long ticks = std::stoll(field);
  return bootMs + ticks * 1000 / ticksPerSecond;
}

// Reports just the account this process runs as, by its real user id, and keeps no state between
// calls.
class MachineAccountService final : public AccountService {
 public:
  std::vector<Account> LoggedOnAccounts() override {
    Account account;
    account.uid = static_cast<std::uint32_t>(getuid());
    account.name = PasswdName(getuid()).value_or(std::to_string(account.uid));
    const std::int64_t boot = BootTimeUtcMs();
    if (auto login = LoginRecordStart(account.name, boot)) {
      account.sessionStartUtcMs = *login;
    } else if (auto session = SessionLeaderStart(boot)) {
      account.sessionStartUtcMs = *session;
    } else {
      account.sessionStartUtcMs = boot;
    }
    return {account};
  }
  std::optional<std::string> AccountName(std::uint32_t uid) override {
    if (auto name = PasswdName(static_cast<uid_t>(uid))) return name;
    // The process's own uid gets the same numeric fallback as in LoggedOnAccounts, so the two
    // agree; other unknown uids have no name.
    if (uid == static_cast<std::uint32_t>(getuid())) return std::to_string(uid);
    return std::nullopt;
  }
  std::int64_t BootTimeUtcMs() override { return BootTimeFromProc(); }
};

// Answers from a list set as a whole. Every method holds mutex_ and returns copies, so a result
// stays valid after the next Set.
class ListAccountService final : public AccountService {
 public:
  void Set(std::vector<Account> accounts) {
    std::lock_guard<std::mutex> lock(mutex_);
    accounts_ = std::move(accounts);
  }
  std::vector<Account> LoggedOnAccounts() override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Account> out;
    for (const auto& account : accounts_) {
      // The first present entry of a uid wins. An absent entry does not hide a later present one.
      const bool seen = std::any_of(out.begin(), out.end(), [&](const Account& a) { return a.uid == account.uid; });
      if (account.present && !seen) out.push_back(account);
    }
    return out;
  }
  std::optional<std::string> AccountName(std::uint32_t uid) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& account : accounts_) {
      if (account.uid == uid) return account.name;
    }
    return std::nullopt;
  }
  // Present accounts starting at 5000 and 3000 give 3000; with none present the boot time is 0.
  std::int64_t BootTimeUtcMs() override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<std::int64_t> earliest;
    for (const auto& account : accounts_) {
      if (account.present && (!earliest || account.sessionStartUtcMs < *earliest)) {
        earliest = account.sessionStartUtcMs;
      }
    }
    return earliest.value_or(0);
  }

 private:
  std::mutex mutex_;
  std::vector<Account> accounts_;
};

// Created on first use and never destroyed, so it can be locked during static initialisation and
// at exit.
std::mutex& ServiceMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Guarded by ServiceMutex and not owned; null stands for the machine's service.
AccountService* g_service = nullptr;

ListAccountService& TestAccounts() {
  static auto* service = new ListAccountService;
  return *service;
}

// FILETIME ticks, clamped to what a FILETIME can hold.
std::uint64_t Ticks(std::int64_t unixMs) {
  constexpr std::int64_t kEarliest = -11644473600000LL;  // 1601
  // The largest signed 64-bit tick count, 9223372036854775807, is 922337203685477 ms; less the
  // 11644473600000 ms from 1601 to 1970, that is this limit.
  constexpr std::int64_t kLatest = 910692730085477LL;    // about 30828
  const FILETIME ft = FileTimeFromUnixMilliseconds(std::clamp(unixMs, kEarliest, kLatest));
  return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

std::vector<registry::PresentedKey> UserKeys() {
  // The service is fetched once, so the boot time and the accounts come from the same one even if
  // it is replaced meanwhile.
  AccountService& service = CurrentAccountService();
  std::vector<registry::PresentedKey> keys;
  keys.push_back({".DEFAULT", Ticks(service.BootTimeUtcMs()), {}});
  for (const auto& account : service.LoggedOnAccounts()) {
    const std::uint64_t start = Ticks(account.sessionStartUtcMs);
    const std::string sid = AccountSidText(account.uid);
    keys.push_back({sid, start, {{"Volatile Environment", start, {}}}});
    keys.push_back({sid + "_Classes", start, {}});
  }
  return keys;
}

// Registers the function, not a finished list, so the accounts are read when it is called. Without
// this object HKEY_USERS would not get these keys from here.
struct UserKeysRegistration {
  UserKeysRegistration() { registry::SetPresentedKeysSource(HKEY_USERS, &UserKeys); }
} g_userKeysRegistration;

}  // namespace

AccountService& MachineAccounts() {
  static auto* service = new MachineAccountService;
  return *service;
}

void SetAccountService(AccountService* service) {
  std::lock_guard<std::mutex> lock(ServiceMutex());
  g_service = service;
}

// The lock covers the choice only, not the use of the returned reference, so a replaced service
// must outlive its callers. MachineAccounts does not take this mutex, so calling it here cannot
// deadlock.
AccountService& CurrentAccountService() {
  std::lock_guard<std::mutex> lock(ServiceMutex());
  return g_service != nullptr ? *g_service : MachineAccounts();
}

void SetAccountsForTesting(std::vector<Account> accounts) {
  // The list is filled before the switch, so new callers never see the previous accounts.
  TestAccounts().Set(std::move(accounts));
  SetAccountService(&TestAccounts());
}

void ResetAccountsForTesting() {
  // Switches away before clearing, so new callers do not meet the emptied list.
  SetAccountService(nullptr);
  TestAccounts().Set({});
}

std::string AccountSidText(std::uint32_t uid) {
  return "S-1-5-" + std::to_string(kAccountDomainRid) + "-" + std::to_string(uid);
}

}  // namespace platform::system
