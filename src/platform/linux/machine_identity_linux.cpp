#include "platform/linux/machine_identity_linux.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#if __has_include(<cpuid.h>)
#include <cpuid.h>
#define QUILLET_HAVE_CPUID_H 1
#endif

namespace quillet {
namespace {

namespace fs = std::filesystem;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A network card of the machine: the kernel links it to the bus device it
// sits on (PCI, USB, virtio). Bridges, veth pairs, tun/tap, Docker's and
// libvirt's adapters have no such link and live under devices/virtual. A
// bridge is refused whatever its links say: its address follows the ports
// that join and leave it.
bool IsPhysical(const fs::path& adapter) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(adapter / "device", ec))) return false;
  if (fs::exists(fs::symlink_status(adapter / "bridge", ec))) return false;
  const fs::path real = fs::canonical(adapter, ec);
  if (ec) return false;
  for (auto part = real.begin(); part != real.end(); ++part) {
    if (*part != "devices") continue;
    const auto next = std::next(part);
    if (next != real.end() && *next == "virtual") return false;
  }
  return true;
}

}  // namespace

std::optional<std::array<std::uint8_t, 6>> ParseHardwareAddress(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
  if (t.size() != 17) return std::nullopt;
  std::array<std::uint8_t, 6> out{};
  for (int k = 0; k < 6; ++k) {
    const int hi = HexValue(t[k * 3]);
    const int lo = HexValue(t[k * 3 + 1]);
    if (hi < 0 || lo < 0 || (k < 5 && t[k * 3 + 2] != ':')) return std::nullopt;
    out[k] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return out;
}

LinuxMachineIdentity::LinuxMachineIdentity(std::filesystem::path sysfsRoot)
    : sysfsRoot_(std::move(sysfsRoot)) {}

std::array<std::uint32_t, 4> LinuxMachineIdentity::ProcessorWords() const {
  std::array<std::uint32_t, 4> words{};
#ifdef QUILLET_HAVE_CPUID_H
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    words[0] = edx;
    words[1] = eax;
  }
  // Leaf 3 (processor serial number) is gone from current processors;
  // __get_cpuid then reports failure and the words stay 0.
  eax = ebx = ecx = edx = 0;
  if (__get_cpuid(3, &eax, &ebx, &ecx, &edx)) {
    words[2] = edx;
    words[3] = ecx;
  }
#endif
  return words;
}

std::optional<std::array<std::uint8_t, 6>> LinuxMachineIdentity::FirstAdapterAddress() const {
  const fs::path netClass = sysfsRoot_ / "class" / "net";
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(netClass, ec)) {
    names.push_back(entry.path().filename().string());
  }
  // Name order keeps the choice stable between runs and boots, and keeps the
  // answer of machines without virtual adapters what it has always been.
  std::sort(names.begin(), names.end());
  std::optional<std::array<std::uint8_t, 6>> firstOther;
  for (const std::string& name : names) {
    if (name == "lo") continue;
    const fs::path adapter = netClass / name;
    const auto address = ParseHardwareAddress(ReadFirstLine(adapter / "address"));
    if (!address) continue;
    if (std::all_of(address->begin(), address->end(), [](std::uint8_t b) { return b == 0; })) {
      continue;
    }
    if (IsPhysical(adapter)) return address;
    if (!firstOther) firstOther = address;
  }
  return firstOther;
}

}  // namespace quillet
