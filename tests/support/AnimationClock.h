#pragma once
// Animation time that the test drives. While a clock lives, every animation of
// this thread (Qt Quick's Behaviors, transitions and animations, Qt's
// QPropertyAnimation) moves only when the test moves it, a frame of 16 ms at a
// time: a check or a grab after "the entrance finished" sees the end of the
// entrance, and one in the middle sees the middle, however busy the machine.
//
//   QVERIFY(AnimationClock::settle());   // every animation, run to its end
//
//   AnimationClock clock;                // held from here on
//   tour.next();                         // starts an entrance
//   clock.advance(64);                   // four frames into it
//   QVERIFY(clock.finish());             // and to its end
//
// Qt Quick's threaded render loop drives animations itself: screen tests run
// with its basic loop (offscreen always does; tests/CMakeLists.txt sets
// QSG_RENDER_LOOP=basic for the runs on Xvfb).
#include <memory>

class AnimationClock {
 public:
  static constexpr int kFrameMs = 16;

  AnimationClock();
  ~AnimationClock();
  AnimationClock(const AnimationClock&) = delete;
  AnimationClock& operator=(const AnimationClock&) = delete;

  // False when another driver holds this thread's animations (the threaded
  // render loop's); nothing moves then.
  bool isDriving() const { return driving_; }
  // Whether an animation runs (or was started and is about to run).
  bool isAnimating();
  // Moves animation time on by `ms`, a frame at a time, with what each frame
  // starts or ends; an animation started on the way runs from then on.
  void advance(int ms);
  // Runs every animation that runs now, and every one that its end or the next
  // frame of a shown window starts, to its end. False, with a warning, when
  // something still moves after `limitMs` of animation time.
  bool finish(int limitMs = 10000);

  // finish() for a test that holds no clock: every animation runs to its end,
  // then time runs on as before.
  static bool settle(int limitMs = 10000);

 private:
  class Driver;
  std::unique_ptr<Driver> driver_;
  bool driving_ = false;
};
