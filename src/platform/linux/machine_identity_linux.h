#pragma once

#include <filesystem>

#include "core/platform/machine_identity.h"

namespace quillet {

// The processor words from CPUID and the hardware address of one network
// adapter, chosen so that the answer survives installing Docker, libvirt or a
// VPN: physical adapters (a `device` link in sysfs, neither a bridge nor
// under devices/virtual) come first, in name order; only when none of them
// has a usable address are the others taken, in name order as well.
// Loopback and all-zero addresses never count.
class LinuxMachineIdentity final : public MachineIdentity {
 public:
  // `sysfsRoot` is where sysfs is mounted; tests point it at a temporary
  // folder shaped like /sys (class/net with links into devices/).
  explicit LinuxMachineIdentity(std::filesystem::path sysfsRoot = "/sys");

  std::array<std::uint32_t, 4> ProcessorWords() const override;
  std::optional<std::array<std::uint8_t, 6>> FirstAdapterAddress() const override;

 private:
  std::filesystem::path sysfsRoot_;
};

// "aa:bb:cc:dd:ee:ff" (either case) -> the six bytes; nothing otherwise.
std::optional<std::array<std::uint8_t, 6>> ParseHardwareAddress(const std::string& text);

}  // namespace quillet
