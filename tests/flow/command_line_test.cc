// The installer's command line, parsed as GNU tools parse theirs.
#include "flow/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
  bool ok;
  CommandLine line;
  std::string error;
};

Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "setup");
  Parsed p;
  char error[CommandErrorMax];
  p.ok = ParseCommandLine(static_cast<int>(args.size()), args.data(), &p.line, error);
  p.error = error;
  return p;
}

struct Accepted {
  std::vector<const char*> args;
  CommandAction action;
  const char* target;
  bool quiet;
};

TEST(CommandLine, AcceptsEveryFormOfEachOption) {
  const Accepted cases[] = {
      {{}, CommandAction::Screens, nullptr, false},
      {{"--"}, CommandAction::Screens, nullptr, false},
      {{"--help"}, CommandAction::Help, nullptr, false},
      {{"-h"}, CommandAction::Help, nullptr, false},
      {{"--version"}, CommandAction::Version, nullptr, false},
      {{"--list"}, CommandAction::List, nullptr, false},
      {{"--check"}, CommandAction::Check, nullptr, false},
      {{"--check", "--quiet"}, CommandAction::Check, nullptr, true},
      {{"--target", "dir"}, CommandAction::Install, "dir", false},
      {{"--target=dir"}, CommandAction::Install, "dir", false},
      {{"--target=a=b"}, CommandAction::Install, "a=b", false},
      {{"--target", "--quiet"}, CommandAction::Install, "--quiet", false},
      {{"--target", "-"}, CommandAction::Install, "-", false},
      {{"--quiet", "--target", "d"}, CommandAction::Install, "d", true},
      {{"--target", "a", "--target", "b"}, CommandAction::Install, "b", false},
      {{"--list", "--list"}, CommandAction::List, nullptr, false},
      // Help and version act where they stand; what follows is not looked at.
      {{"--help", "--bogus"}, CommandAction::Help, nullptr, false},
      {{"--list", "--version", "extra"}, CommandAction::Version, nullptr, false},
  };
  for (const Accepted& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown);
    const Parsed p = Parse(c.args);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(c.action, p.line.action);
    EXPECT_EQ(c.target == nullptr, p.line.target == nullptr);
    if (c.target != nullptr && p.line.target != nullptr) {
      EXPECT_STREQ(c.target, p.line.target);
    }
    EXPECT_EQ(c.quiet, p.line.quiet);
  }
}

struct Refused {
  std::vector<const char*> args;
  const char* error;
};

TEST(CommandLine, RefusesWithOneLineNamingTheArgument) {
  const Refused cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
      {{"-x"}, "unrecognized option '-x'"},
      {{"-hx"}, "unrecognized option '-hx'"},
      {{"---"}, "unrecognized option '---'"},
      {{"--bogus", "--help"}, "unrecognized option '--bogus'"},
      {{"--target"}, "option '--target' requires an argument"},
      {{"--target="}, "option '--target' needs a directory"},
      {{"--target", ""}, "option '--target' needs a directory"},
      {{"--list=yes"}, "option '--list' doesn't allow an argument"},
      {{"--help=1"}, "option '--help' doesn't allow an argument"},
      {{"dir"}, "unexpected argument 'dir'"},
      {{"-"}, "unexpected argument '-'"},
      {{""}, "unexpected argument ''"},
      {{"--license", "--list"}, "--license and --list cannot be used together"},
      {{"--accept=yes"}, "option '--accept' doesn't allow an argument"},
      {{"--list", "--check"}, "--list and --check cannot be used together"},
      {{"--check", "--target", "d"}, "--check and --target cannot be used together"},
      {{"--quiet"}, "option '--quiet' goes with --target or --check"},
      {{"--list", "--quiet"}, "option '--quiet' goes with --target or --check"},
      {{"--vx"}, "unrecognized option '--vx'"},
      {{"--tar", "d"}, "unrecognized option '--tar'"},
      {{"--lists"}, "unrecognized option '--lists'"},
      {{"--=dir"}, "unrecognized option '--=dir'"},
  };
  for (const Refused& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown);
    const Parsed p = Parse(c.args);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(c.error, p.error);
  }
}

// After "--" every argument is the setup command's, options and all; the
// options before it still count.
TEST(CommandLine, WhatFollowsTheEndOfOptionsGoesToTheSetupCommand) {
  struct Case {
    std::vector<const char*> args;
    CommandAction action;
    std::vector<std::string> setup;
    bool accept, noExec;
  } cases[] = {
      {{"--"}, CommandAction::Screens, {}, false, false},
      {{"--", "--list", "a b", "--"},
       CommandAction::Screens,
       {"--list", "a b", "--"},
       false,
       false},
      {{"--target", "d", "--accept", "--", "x;y"}, CommandAction::Install, {"x;y"}, true, false},
      {{"--noexec", "--target=d", "--", ""}, CommandAction::Install, {""}, false, true},
      {{"--accept", "--license"}, CommandAction::License, {}, true, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown);
    // The setup's arguments point into the argument vector, kept here.
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "setup");
    CommandLine line;
    char error[CommandErrorMax];
    ASSERT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &line, error))
        << error;
    EXPECT_EQ(c.action, line.action);
    EXPECT_EQ(c.accept, line.accept);
    EXPECT_EQ(c.noExec, line.noExec);
    std::vector<std::string> setup;
    for (int i = 0; i < line.setupArgumentCount; ++i) setup.push_back(line.setupArguments[i]);
    EXPECT_EQ(c.setup, setup);
  }
}

TEST(CommandLine, AnOverlongArgumentIsCutInTheMessage) {
  const std::string longName = "--" + std::string(1000, 'z');
  const Parsed p = Parse({longName.c_str()});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(CommandErrorMax - 1, p.error.size());
  EXPECT_EQ(0u, p.error.find("unrecognized option '--zzz"));
}

}  // namespace
