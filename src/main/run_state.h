// Working values that pass between the steps while one bad message is
// processed, and the few values that live for the whole run.
#pragma once

#include <string>

struct RunState {
  std::string currentEcho;  // the old echo tag, upper case
  int echoFound = 0;
  std::string replacementEcho;
  std::string echoDescription;
  int senderIsDownlink = 0;
  int noticeAllowed = 0;
  std::string noticeListDate;
  int mailFlagDue = 0;
  int msgidCounter = 1;
};

extern RunState runState;
