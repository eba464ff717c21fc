#pragma once

// The one QApplication of a Qt test program: made before the first test, deleted after the last.
#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <utility>

namespace embedder::testing {

class QtEnvironment : public ::testing::Environment {
  public:
    // name: the program name the application is given (its argv[0]).
    explicit QtEnvironment(std::string name) : name_(std::move(name)) {}

    void SetUp() override {
        argv_[0] = name_.data();
        app_ = new QApplication(argc_, argv_);
    }
    void TearDown() override { delete app_; }

  private:
    std::string name_;
    // QApplication keeps references to both for its lifetime.
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    QApplication* app_ = nullptr;
};

}  // namespace embedder::testing
