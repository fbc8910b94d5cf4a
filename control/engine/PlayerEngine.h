#pragma once
// The engine through which the control talks to a player: it owns the link, the settings the
// control copies into it, and one virtual operation per player command.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineEnvironment.h"
#include "EngineNotifications.h"
#include "FileList.h"
#include "ModelTable.h"
#include "ProcessState.h"
#include "link/Frame.h"
#include "link/LinkTransfer.h"
#include "link/PortAccess.h"
#include "link/UsbAccess.h"
#include "platform/ControlSite.h"

namespace plyrlink {

class PlayerEngine : protected LinkHost {
  friend class FileUpload;
  friend class FileDownload;
  friend class MemoryCopy;
  friend class FileClose;
  friend class FirmwareUpgrade;
  friend class FontRegistration;

 public:
  // Devices, clock and trace chosen from the process environment (PLYRLINK_DEVICE & co.).
  PlayerEngine();
  // Devices and clock supplied by the caller (tests, embedders).
  PlayerEngine(Clock& clock, DeviceProvider& devices, LinkTrace* trace = nullptr);
  explicit PlayerEngine(std::unique_ptr<EngineEnvironment> env);
  virtual ~PlayerEngine();
  PlayerEngine(const PlayerEngine&) = delete;
  PlayerEngine& operator=(const PlayerEngine&) = delete;

  // The operations, in their fixed slot order.
  virtual int base_Connect();
  virtual void base_Disconnect();
  virtual int base_SendFile(int memory, const std::string& source, const std::string& target);
  virtual int base_CopyFromMemory(int memory, const std::string& playerPath,
                                  const std::string& pcPath);
  virtual int base_DeleteFile(int memory, const std::string& path);
  virtual int base_FormatMemory(int memory);
  virtual int base_RenameFile(int memory, const std::string& oldPath, const std::string& newName);
  virtual int base_ListDir(int memory, const std::string& path);
  virtual int base_ListRootDir(int memory);
  virtual int base_ListSubDir(int memory, const std::string& path);
  virtual int base_MakeDir(int memory, const std::string& path);
  virtual int base_RemoveDir(int memory, const std::string& path);
  virtual std::string base_GetLongName(int memory, int index);
  virtual std::string base_GetShortName(int memory, int index);
  virtual uint32_t base_GetFileSize(int memory, int index);
  virtual int base_GetFileDate(int memory, int index, uint16_t& year, uint16_t& month,
                               uint16_t& day);
  virtual int base_GetFileTime(int memory, int index, uint16_t& hour, uint16_t& minute,
                               uint16_t& second);
  virtual int base_ReplaceFile(int memory, const std::string& name, int position);
  virtual int base_TransferFile(int source, const std::string& name);
  virtual int base_ConvertSC4ToWAV(const std::string& source, const std::string& target);
  // header: the first 48 bytes of a file, or null.
  virtual int base_IsVoiceWave(const uint8_t* header);
  virtual int base_ConvertVOCToWAV(const std::string& source, const std::string& target);
  virtual std::vector<uint8_t> base_MakeWaveHeader(uint32_t dataBytes, int channels,
                                                   uint32_t sampleRate);
  virtual int base_GetPlayerStatus();
  virtual std::string base_GetPlayerVersion();
  virtual std::string base_GetStationVersion();
  virtual int base_ReadPhysicalBlock(int memory, uint32_t block, std::vector<uint8_t>& page);
  virtual int base_WritePhysicalBlock(int memory, uint32_t block, const std::vector<uint8_t>& page);
  virtual int base_CheckPlayer();
  virtual int base_FirmwareUpgrade(int memory, const std::string& file);
  virtual int base_ChangeDir(int memory, const std::string& path);
  virtual void base_MakeUniqueName(int memory, std::string& out, const std::string& name, int max);
  virtual int base_SetFontName(const char* text);
  virtual int base_SetDateTime();
  // type is not used; storedSize gets what the player holds of the file already.
  virtual int base_OpenStream(int memory, const std::string& type, const std::string& name,
                              int32_t size, int16_t year, uint16_t month, uint16_t day,
                              uint16_t hour, uint16_t minute, uint16_t second,
                              uint32_t& storedSize);
  virtual int base_CloseFile(int memory);
  virtual int base_SetVolumeLabel(int memory, const std::string& label);
  virtual int base_GetSongInfo(int memory, const std::string& path, std::string& title,
                               std::string& album, std::string& artist);
  virtual int base_SendKey(uint16_t key, uint16_t parameter, uint16_t& value, std::string& text,
                           int32_t& length);
  virtual int base_RegisterSystemFont(const std::string& file, int fontCode);
  virtual int base_Test();

  int base_Identify();
  // The voice coder's tables, written back into the internal memory of QX-L players.
  int WriteEncodingData();
  int WriteDecodingData();

  // Listings and what most commands share around them.
  // What the last listing of a memory left: its files and the length in bytes of its root
  // listing, by which the waits of slow players grow.
  struct MemoryListing {
    FileList files;
    uint32_t rootLength = 0;
  };
  MemoryListing& listing(int memory) { return listings_[memory == kCardMemory ? 0 : 1]; }
  FileList& fileList(int memory) { return listing(memory).files; }
  int RefreshCurrentDir(int memory);
  int RefreshRootDir(int memory);
  int CheckLink(int memory, uint8_t n);
  // The start of a command: sequence numbers from zero and, on a parallel port, the link check
  // with the low byte n of the frame's length. 0 when the check failed (reported).
  int StartCommand(int memory, uint8_t n);
  int CheckMemoryStatus(int memory, uint8_t status);
  int FetchStatus(int memory);
  // The fetch exchange for commands the player works on for a while after their reply: settleMs
  // more before reading the status, whose byte goes to status.
  int FetchStatusAfter(int memory, uint32_t settleMs, uint8_t& status);
  void ParseFileList(FileList& list, const uint8_t* data, uint32_t length);
  // 0 when a and b name the same file, -1 or 1 otherwise.
  int CompareNames(const std::string& a, const std::string& b) const;

  // The data phase of an upload or a stream.
  int SendFileData(int memory, const uint8_t* data, uint32_t length);
  int SendBlocks(int memory, const uint8_t* data, uint32_t length);
  int SendBlocksWithEcc(int memory, const uint8_t* data, uint32_t length);

  // Transfers over the open link.
  int SendBytes(const uint8_t* data, size_t length) { return transfer_.sendBytes(data, length); }
  int ReceiveBytes(uint8_t* buffer, size_t length) {
    return transfer_.receiveBytes(buffer, length);
  }
  int ReceiveBulkBytes(uint8_t* buffer, size_t length) {
    return transfer_.receiveBulkBytes(buffer, length);
  }
  int EnsureForward() { return transfer_.ensureForward(); }
  void ApplyTimeout(uint32_t ms) { transfer_.applyTimeout(ms); }

  // Reporting; nothing is reported while Quiet or StopRequested is set.
  void ReportProgress(int messageId);
  void ReportProgressText(const std::string& text);
  void ReportError(int code, int messageId);
  void ReportErrorText(int code, const std::string& text);
  void setNotifications(EngineNotifications* sink) { sink_ = sink; }
  // The host that shows message boxes; none: they go to stderr.
  void setControlSite(ControlSite* site) { site_ = site; }
  ControlSite* controlSite() const { return site_; }

  // Settings and state the control reads and writes.
  int LinkKind = kLinkEcp;
  int LptNumber = 1;
  int OpenLinkKind = kLinkEcp;
  PortId PortHandle = kInvalidPort;
  int Connected = 0;
  int Quiet = 0;
  std::atomic<int> StopRequested{0};
  int m_ignoreVersion = 0;
  void* NotifyWindow = nullptr;
  uint32_t ConnectTimeout = 2000;
  uint32_t FormatTimeout = 2000;
  uint32_t WriteTimeout = 2000;
  uint32_t ReadTimeout = 2000;
  uint32_t EraseTimeout = 2000;
  uint32_t FileInfoTimeout = 2000;
  uint32_t ReplaceTimeout = 2000;
  uint32_t RenameTimeout = 2000;
  int RetryCount = 0;
  int DelayedByte = 1;
  int AutoRefresh = 1;
  int DockingStation = 0;
  int Sc4ToWav = 0;
  int StreamOpen = 0;
  int SelectFontSource = 1;
  int AutoCodePage = 1;
  std::string FontName;
  int CodePage = 0;
  // The model row as the last identification applied it, with the host's own choices on top
  // (listing by path). traits() below follows the model text at once instead.
  ModelTraits model;
  uint32_t StopPause = 10;
  // The directory last listed (the listings are above), and the card's write protection.
  uint8_t AtRoot = 1;
  std::string CurrentDir = "\\";
  bool WriteProtected = false;
  // Upload staging: the data go out in blocks of the size the player asked for, gathered here
  // until one is whole; with ECC every 512-byte sector is gathered first and sent with its code.
  struct UploadStaging {
    uint32_t blockSize = 512;
    std::vector<uint8_t> block;
    uint32_t blockFill = 0;
    std::vector<uint8_t> eccSector;
    uint32_t eccSectorFill = 0;
  };
  UploadStaging staging;

  TransferState& transferState() { return link_.transfer; }
  ProcessState& process() { return process_; }
  PortAccess& port() { return port_; }
  UsbAccess& usb() { return usb_; }
  Clock& clock() { return clock_; }
  // What the player's model does differently, for the model text it has now.
  const ModelTraits& traits() const;

  // A listing of the internal memory asks the player's status first: the model's habit, unless
  // a StatusRequestSkipped lives.
  bool asksStatusBeforeListing() const {
    return model.asksStatusBeforeListing && !statusRequestSkipped_;
  }
  // No status request before a listing while it lives (the caller has just asked, or lists
  // again within one command), restored however the scope ends.
  class StatusRequestSkipped {
   public:
    explicit StatusRequestSkipped(PlayerEngine& e)
        : skipped_(e.statusRequestSkipped_), saved_(skipped_) {
      skipped_ = true;
    }
    ~StatusRequestSkipped() { skipped_ = saved_; }
    StatusRequestSkipped(const StatusRequestSkipped&) = delete;
    StatusRequestSkipped& operator=(const StatusRequestSkipped&) = delete;

   private:
    bool& skipped_;
    bool saved_;
  };

 protected:
  // What the link needs from the engine.
  bool stopRequested() const override { return StopRequested.load() != 0; }
  void reportError(int code, int messageId) override { ReportError(code, messageId); }
  void closeLink() override { base_Disconnect(); }
  LinkModelTraits linkModelTraits() const override { return traits().link; }
  bool usbLink() const override { return LinkKind == kLinkUsb; }
  PortId portHandle() const override { return PortHandle; }

 private:
  bool reporting() const { return !Quiet && !StopRequested.load(); }
  void reportAlways(int messageId);
  // The link's state set back at the start of a connect.
  void resetForConnect();
  // The player's (and docking station's) identification when it is not known yet; 0 when it
  // failed (reported, link closed).
  int identifyOnConnect();
  int openUsbLink();
  int openParallelLink();
  void reportOpenError(int error);
  int stationRequest();
  void applyModelTable();
  // One pass of a listing; restart is set when the player answered with zeros only.
  int listRootOnce(int memory, bool& restart);
  int listSubOnce(int memory, const std::string& path, bool& restart);

  std::unique_ptr<EngineEnvironment> owned_;
  Clock& clock_;
  ProcessState& process_;
  LinkState& link_;
  PortAccess port_;
  UsbAccess usb_;
  LinkTransfer transfer_;
  EngineNotifications* sink_ = nullptr;
  ControlSite* site_ = nullptr;
  // The traits are looked up again whenever the model text changes (identification, or a
  // property set by the host).
  mutable std::string traitsModel_;
  mutable ModelTraits traits_ = traitsForModel(std::string());
  bool statusRequestSkipped_ = false;
  MemoryListing listings_[2];  // the card's, then the internal memory's
};

}  // namespace plyrlink
