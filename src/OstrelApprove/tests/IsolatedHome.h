#pragma once
// A test with its own home folder, bound over the home of the password database for each run of
// ostrel-approve, and one enrolled phone whose key openssl made.
#include "ApproveHarness.h"

#include <gtest/gtest.h>

class IsolatedHome : public testing::Test {
protected:
    void SetUp() override {
        if (!ApproveHarness::canIsolateHome()) GTEST_SKIP() << "unshare --mount is not allowed here";
        phone = std::make_unique<ApproveHarness::OpenSslKey>(home.keyFolder("phone"));
        home.enroll(*phone, "Anna’s iPhone", "faceID");
    }

    ApproveHarness::Outcome approve(const std::vector<std::string>& args, const ApproveHarness::RunOptions& options = {}) {
        return home.approve(args, options);
    }

    std::filesystem::path used() const { return home.configDir() / "approvals-used.json"; }

    ApproveHarness::Home home;
    std::unique_ptr<ApproveHarness::OpenSslKey> phone;
};
