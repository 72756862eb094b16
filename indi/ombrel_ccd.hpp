// indi_ombrel_ccd: one INDI device for the SXL8, HX516 and MX516 cameras and the servo filter
// wheel. The camera is driven exactly as the program drives it (app/core's CameraDriver and
// routine tables, the same camera libraries): wipe and clear, a timer, then the transfer and the
// full-frame read, or a focus-window read for a sub-frame. Every routine and every wheel move
// runs on the port thread, so abort, the wheel and status keep answering during a readout.
// The video stream runs the same steps back to back on the port thread, one frame after the
// other, and hands each frame to the base class's stream (frame rate limits, its sub-frame and
// recording to SER are the base class's).
#pragma once

#include "camera/camera_driver.hpp"
#include "indi/port_claim.hpp"
#include "indi/port_thread.hpp"
#include "indi/routine_library.hpp"
#include "indi/subframe.hpp"

#include <indiccd.h>
#include <indifilterinterface.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::indi {

class OmbrelCcd : public INDI::CCD, public INDI::FilterInterface {
  public:
    OmbrelCcd();
    ~OmbrelCcd() override;

    const char* getDefaultName() override;
    bool initProperties() override;
    void ISGetProperties(const char* dev) override;
    bool updateProperties() override;
    bool ISNewNumber(const char* dev, const char* name, double values[], char* names[],
                     int n) override;
    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[],
                     int n) override;
    bool ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) override;
    bool ISSnoopDevice(XMLEle* root) override;

    // The video stream's frames are being read (for a recording too).
    bool streamRunning() const { return stream_ != nullptr; }

  protected:
    bool Connect() override;
    bool Disconnect() override;

    bool StartExposure(float duration) override;
    bool AbortExposure() override;
    bool UpdateCCDFrame(int x, int y, int w, int h) override;
    bool UpdateCCDBin(int hor, int ver) override;
    bool saveConfigItems(FILE* fp) override;
    void addFITSKeywords(INDI::CCDChip* chip) override;
    bool StartStreaming() override;
    bool StopStreaming() override;

    int QueryFilter() override;
    bool SelectFilter(int position) override;
    bool GetFilterNames() override;

    // One stream frame's exposure of `seconds`, waited out on the port thread with `lock` held
    // on the stream's state, until it has passed or `stopped` holds (a stop wakes `wake`): true
    // when the stream was stopped meanwhile, and the frame is then not read. On the steady clock
    // here; a host that keeps its own time (a test's virtual clock) puts its own in.
    virtual bool waitStreamExposure(double seconds, std::unique_lock<std::mutex>& lock,
                                    std::condition_variable& wake,
                                    const std::function<bool()>& stopped);

  private:
    // What one exposure was asked with, fixed when it starts.
    struct Exposure {
        uint64_t id = 0;
        camera::CameraSetup setup;
        Area area;             // in delivered (binned) pixels
        bool fullFrame = true; // the whole sensor: the full-frame routine
        int filterBack = 0;    // the slot to return to after a dark frame, 0 for none
        int filterSlot = 0;    // the slot in place while exposing
    };

    // What the stream reads, fixed until the stream's frame or exposure changes; shared between
    // the event loop (which builds it) and the port thread (which runs it).
    struct StreamPlan;
    // One stream from its start to its stop.
    struct StreamRun;

    camera::CameraModel model() const;
    uint16_t portBase() const;
    bool fastInterface() const;
    camera::WheelType wheelType() const;
    bool wheelMoves() const; // a motorised wheel: Homeyer or CFW-8
    int slotCount() const;
    int darkSlot() const;
    std::array<ISwitchVectorProperty*, 6> setupProperties();
    bool cameraSettingsLocked(const char* name, const ISState* states, char* names[], int n);
    bool telescopeAnswered() const;

    void applyModelGeometry();
    void resizeFrameBuffer();
    std::optional<Area> deliveredArea(int x, int y, int w, int h, int bin) const;
    std::optional<Area> deliveredFrame() const; // the frame set, in delivered pixels
    camera::CameraSetup cameraSetup() const;    // the camera as set, binning included
    // The read of `area`, into `pixels` (resized to hold it): the full-frame routine for the
    // whole frame, else the focus-window read that gives that area of the full frame, preceded
    // by `droppedRows` rows that are not part of it. An empty call after a missing routine.
    camera::CameraCall areaRead(const camera::CameraSetup& setup, Area area,
                                std::vector<uint16_t>& pixels, int& droppedRows);
    bool darkThroughWheel(); // a Dark or Bias frame: whether the wheel turns to its dark position
    std::shared_ptr<StreamPlan> streamPlan();
    void replanStream();
    void postStreamFrame(const std::shared_ptr<StreamRun>& run);
    void deliverStreamFrame(const std::shared_ptr<StreamRun>& run,
                            const std::vector<uint16_t>& frame);
    void stopStream();
    void postWheelMove(int position);
    void exposureTimeUp();
    void deliver(uint64_t id, std::shared_ptr<std::vector<uint16_t>> pixels, double readout);
    void stopExposureTimers();
    void report(const std::string& text);
    // A request that needs the camera connected, while it is not: said, and false.
    bool refuseUnconnected(const char* property);

    static void onExposureTimer(void* self);
    static void onProgressTimer(void* self);

    // Camera and wheel set-up, shown before connecting and kept in the driver's config.
    ISwitch modelS_[3];
    ISwitchVectorProperty modelSP_;
    ISwitch portS_[3];
    ISwitchVectorProperty portSP_;
    ISwitch interfaceS_[2];
    ISwitchVectorProperty interfaceSP_;
    ISwitch simulatedS_[2];
    ISwitchVectorProperty simulatedSP_;
    ISwitch wheelTypeS_[4];
    ISwitchVectorProperty wheelTypeSP_;
    ISwitch wheelPortS_[7];
    ISwitchVectorProperty wheelPortSP_;
    // The times of the last exposure's steps, for whoever measures the driver.
    INumber timingN_[2];
    INumberVectorProperty timingNP_;

    RoutineLibrary library_;
    camera::CameraDriver driver_;
    std::unique_ptr<PortThread> portThread_;
    PortClaim claim_;
    int shortDelay_ = 0, longDelay_ = 0, delayUnit_ = 0;

    bool setupLoaded_ = false; // the stored set-up has been applied, at the first definition
    // The telescope that has answered under the name in ACTIVE_DEVICES, empty before one has.
    std::string answeredTelescope_;

    Exposure exposure_;
    uint64_t nextExposureId_ = 0;
    bool exposing_ = false; // between StartExposure and the frame (or the abort)
    int exposureTimer_ = -1, progressTimer_ = -1;
    double exposureSeconds_ = 0;
    double exposureStartedAt_ = 0;
    // Said once per connection: with no motorised wheel, darks and biases need a cover.
    bool coverTold_ = false;

    std::shared_ptr<StreamRun> stream_; // the stream running, none when stopped
};

} // namespace ombrel::indi
