#pragma once
// The accounts of the machine and their login sessions. The registry's
// HKEY_USERS shows one key per logged-on account, named by the account's SID
// text, with the subkeys a logged-on account has:
//
//   .DEFAULT                      last written at boot
//   S-1-5-21-<uid>                last written at the session's start
//   S-1-5-21-<uid>\Volatile Environment
//   S-1-5-21-<uid>_Classes
//
// These keys are read-only. The account service is replaceable so that tests
// choose the accounts and their session starts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::system {

struct Account {
  std::uint32_t uid = 0;
  std::string name;
  // Start of the account's current login session, milliseconds since
  // 1 January 1970, UTC.
  std::int64_t sessionStartUtcMs = 0;
  // Logged on now; an account that is not is only known by its SID.
  bool present = true;
};

class AccountService {
 public:
  virtual ~AccountService() = default;
  // The accounts logged on now, each at most once.
  virtual std::vector<Account> LoggedOnAccounts() = 0;
  // The name of any account the machine knows, logged on or not.
  virtual std::optional<std::string> AccountName(std::uint32_t uid) = 0;
  // When the machine started, milliseconds since 1970, UTC.
  virtual std::int64_t BootTimeUtcMs() = 0;
};

// The account of this process: its user id and name, with the session start
// from its latest login record since the boot, else from the start of the
// process's session, else the boot time.
AccountService& MachineAccounts();

// Replaces the service; nullptr returns to the machine's. The caller keeps
// ownership.
void SetAccountService(AccountService* service);
AccountService& CurrentAccountService();

// Tests: the machine has exactly these accounts (those with present false are
// known but not logged on), and booted at the earliest session start.
// ResetAccountsForTesting returns to the machine's accounts.
void SetAccountsForTesting(std::vector<Account> accounts);
void ResetAccountsForTesting();

// The SID of an account is S-1-5-21-<uid>: the NT authority, then the
// sub-authorities kAccountDomainRid and the user id.
inline constexpr std::uint32_t kAccountDomainRid = 21;
std::string AccountSidText(std::uint32_t uid);

}  // namespace platform::system
