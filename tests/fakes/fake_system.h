#pragma once
// A whole System made of fakes:
//   FakeSystem fake;
//   fake.registry.put_dword(Hive::CurrentUser, "Software\\X", "Y", 1);
//   fake.powershell.reply_when("Get-Process", PowerShellReply::output("42\n"));
//   System system = fake.system();
#include "fakes/fake_clock.h"
#include "fakes/fake_environment.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_http.h"
#include "fakes/fake_powershell.h"
#include "fakes/fake_process.h"
#include "fakes/fake_registry.h"
#include "platform/system.h"

namespace brimwell {

struct FakeSystem {
  FakeRegistry registry;
  FakeProcessRunner processes;
  FakePowerShell powershell;
  FakeEnvironment environment;
  FakeHttp http;
  FakeClock clock;
  FakeSleeper sleeper{&clock};
  FakeRandom random;
  FakeFileSystem files;

  System system() {
    return System{registry, processes, powershell, environment, http, clock, sleeper, random, files};
  }
};

}  // namespace brimwell
