/*
 * Runs the tool without arguments and expects the missing filename message, the usage banner and
 * the exit status.
 */
#include <gtest/gtest.h>

#include "ToolRunner.h"

namespace quorvex::testing {
namespace {

TEST(CommandLine, NoArgumentsAsksForTheOutputFile) {
    ToolResult result = RunTool({});
    EXPECT_EQ(result.out, std::string("Missing output filename\n") + usageBanner);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, exitStatusOfMinusOne);
}

}  // namespace
}  // namespace quorvex::testing
