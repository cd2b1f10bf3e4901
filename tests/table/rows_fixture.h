#pragma once
// A whole command service over fakes, with the data folder in a fresh temporary folder: the rows are
// invoked by name through the real dispatcher and worker pool.
#include <gtest/gtest.h>

#include "call_helper.h"
#include "commands/table/command_table.h"
#include "fakes/fake_system.h"
#include "fakes/temp_folder.h"

namespace brimwell::testing {

class RowsTest : public ::testing::Test {
 protected:
  void SetUp() override { fake.environment.set_app_data(app_data.path()); }

  Reply invoke(const char* name, const std::string& args) {
    auto reply = call(service.dispatcher(), name, json_args(args.c_str()));
    if (!reply) {
      ADD_FAILURE() << name << " matched no row";
      return Reply::failure(Json(nullptr));
    }
    return *reply;
  }

  TempFolder app_data;
  FakeSystem fake;
  System system = fake.system();
  CommandService service{command_table(), system, 2};
};

}  // namespace brimwell::testing
