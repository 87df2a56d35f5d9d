#include "foundation/records/frame_record.h"

#include <gtest/gtest.h>

namespace corvana {
namespace {

// A decoder's picture that counts its releases.
class CountedPicture : public PictureObject {
 public:
  void Release() override { ++releases; }
  void* Picture() override { return this; }

  int releases = 0;
};

TEST(FrameRecord, FreeingAPictureObjectReleasesItAndClearsItsFlag) {
  CountedPicture picture;
  uint32_t inUse = 1;
  FrameRecordPtr record = MakeFrameRecord(FrameRecordType::Video);
  VideoTail& video = record->Video();
  video.format = MediaFormatCode::PictureObject;
  video.object = &picture;
  video.inUse = &inUse;
  video.statistics = FrameStatistics{40, 25, 25};

  record.reset();
  EXPECT_EQ(picture.releases, 1);
  EXPECT_EQ(inUse, 0u);
}

TEST(FrameRecord, ACustomReleaseFunctionFreesTheWholeRecordOnce) {
  static int calls = 0;
  calls = 0;
  FrameRecordPtr record = MakeFrameRecord(FrameRecordType::Custom);
  auto& custom = std::get<CustomTail>(record->tail);
  custom.data = MediaBuffer(AsBytes("owned"));
  custom.release = [](FrameRecord* self) {
    ++calls;
    const std::unique_ptr<FrameRecord> owned(self);
  };
  record.reset();
  EXPECT_EQ(calls, 1);

  // Without one the record goes with what it owns.
  record = MakeFrameRecord(FrameRecordType::Custom);
  std::get<CustomTail>(record->tail).data = MediaBuffer(AsBytes("owned"));
  record.reset();
  FreeFrameRecord(nullptr);
}

}  // namespace
}  // namespace corvana
