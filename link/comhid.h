#pragma once
// TComHid: the program's only path to a clock. Keeps the list of attached
// clocks, the clock chosen for exchanges and the request frame being built,
// and carries out one exchange at a time as 64-byte feature reports.

#include "link/hiddevice.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum class TWidth { TBYTE = 1, TWORD = 2, TLONG = 4 };

// Status words of an exchange. Below 0x1000: the number of data bytes received.
namespace HidStatus {
constexpr uint16_t Ok = 0x8000;
constexpr uint16_t WrongEcho = 0xA000;
constexpr uint16_t BadData = 0xB000;
constexpr uint16_t IllegalValue = 0xC000;
constexpr uint16_t EmptyFrame = 0xD000;
constexpr uint16_t CommError = 0xE000;
constexpr uint16_t Timeout = 0xF000;
constexpr uint16_t FirstFailure = 0x1000; // a data-returning command fails from here on
} // namespace HidStatus

constexpr std::size_t HidReportSize = 64;
constexpr std::size_t AnswerSize = 256;
using TAnswer = std::array<uint8_t, AnswerSize>;
using TFrame = std::array<uint8_t, HidReportSize>;

// The clock filter: vendor 0x16C0, product 0x2AA5, version 0x4780..0x478F.
bool IsClock(uint16_t vendor, uint16_t product, uint16_t version);

// "0x%0.2X (text)" for a status word.
std::string ErrToStr(uint16_t err);

class TComHid {
public:
    using TOnHidEnum = std::function<void()>;
    using ControllerFactory = std::function<std::unique_ptr<THidController>()>;

    struct Entry {
        std::string Text;   // serial number, or "SERIAL IS MISSING"
        THidDevice* Device; // owned by the controller, reserved by us
    };

    // `makeController` builds the HID controller when SetOnEnum sets the link up.
    explicit TComHid(ControllerFactory makeController);
    ~TComHid();
    TComHid(const TComHid&) = delete;
    TComHid& operator=(const TComHid&) = delete;

    // Stores the callback and sets the link up. Normally runs the callback
    // before it returns (first scan) and once more shortly after (the notice
    // queued by the new controller).
    void SetOnEnum(TOnHidEnum onEnum);
    // Chooses the clock of DevList entry `idx`; an index out of range leaves
    // no clock chosen, so the next exchange fails with 0xE000.
    void SetDevice(int idx);

    void NewOut(uint8_t repId, uint8_t com);
    void AddOut(TWidth w, int32_t data);
    // Appends up to `cnt` bytes, as many as fit in the frame; the rest is dropped.
    void ArrOut(const uint8_t* buf, int32_t cnt);

    // One exchange: writes OutBuf, then polls every 2 ms for the answer.
    // `data` receives the answer's data bytes; nothing is written past its
    // end. `timeoutMs` bounds the wait for the final answer. Returns the
    // status word; never throws.
    uint16_t HidAction(TAnswer& data, int32_t timeoutMs);

    const std::vector<Entry>& DevList() const { return Devices; }
    THidDevice* Dev() const { return Chosen; }
    const TFrame& OutBuf() const { return Out; }
    uint16_t OutPos() const { return Pos; }

private:
    void HidDeviceChange();
    bool HidEnumerate(THidDevice& device, int index);
    void ReleaseAll();

    TOnHidEnum OnHidEnum;
    TFrame Out{};
    uint16_t Pos = 3;
    ControllerFactory MakeController;
    std::unique_ptr<THidController> HidCtrl;
    THidDevice* Chosen = nullptr;
    std::vector<Entry> Devices;
};
