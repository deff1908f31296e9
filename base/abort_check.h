// A long wait that the user may cut short (the NXP synchronisation, up to a
// hundred attempts) asks between its attempts whether to stop. Who answers
// is the top layer's business (the console's Escape key); the wait only
// says when it begins and ends to be stoppable, so that the answerer can
// prepare (a console in single-key mode) and put things back.
#pragma once

namespace korvane {

class AbortCheck {
 public:
  virtual ~AbortCheck() = default;
  virtual void BeginWatch() = 0;
  // True once the user asked to stop.
  virtual bool Requested() = 0;
  virtual void EndWatch() = 0;
};

// Watches `check` (none: nothing ever stops the wait) from construction to
// End() or destruction, whichever comes first.
class AbortWatch {
 public:
  explicit AbortWatch(AbortCheck* check) : check_(check) {
    if (check_ != nullptr) check_->BeginWatch();
  }
  ~AbortWatch() { End(); }
  AbortWatch(const AbortWatch&) = delete;
  AbortWatch& operator=(const AbortWatch&) = delete;

  bool Requested() { return check_ != nullptr && check_->Requested(); }
  void End() {
    if (check_ != nullptr) check_->EndWatch();
    check_ = nullptr;
  }

 private:
  AbortCheck* check_;
};

}  // namespace korvane
