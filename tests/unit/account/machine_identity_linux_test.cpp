/*
 * Tests how LinuxMachineIdentity picks an adapter address from throwaway sysfs trees in the temp
 * folder, plus the hardware-address parser and stable answers across calls. FakeSysfs writes each
 * adapter's address file under devices/ and links class/net/NAME to that folder. A `device` link
 * marks a card with a parent device, and a `bridge` folder marks a bridge. Each table case gets a
 * fresh tree, removed when it goes out of scope.
 */
#include "platform/linux/machine_identity_linux.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace quillet {
namespace {

namespace fs = std::filesystem;

using Address = std::array<std::uint8_t, 6>;

enum class Kind {
  kPhysical,          // devices/pci.../net/NAME with a `device` link
  kVirtual,           // devices/virtual/net/NAME (veth, tun, dummy, lo)
  kVirtualBridge,     // devices/virtual/net/NAME with a `bridge` folder
  kBridgeWithParent,  // a bridge that also carries a `device` link
};

struct Adapter {
  const char* name;
  Kind kind;
  const char* address;
};

// A folder shaped like /sys: class/net/NAME are links into devices/, the
// way the kernel lays them out.
class FakeSysfs {
 public:
  FakeSysfs() {
    std::random_device rd;
    // A random number in the folder name keeps fixtures alive at the same time from sharing a root
    // unless two numbers collide.
    root_ = fs::temp_directory_path() / ("quillet_sysfs_" + std::to_string(rd()));
    fs::create_directories(root_ / "class" / "net");
  }
  ~FakeSysfs() {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    fs::remove_all(root_, ec);
  }
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  void Add(const Adapter& a) {
    const bool virtualDevice = a.kind == Kind::kVirtual || a.kind == Kind::kVirtualBridge;
    // Every Add takes the next slot, even for virtual kinds that never create this folder; for
    // physical kinds create_directories below makes it as the parent of bus/net/NAME.
    const fs::path bus = root_ / "devices" / "pci0000:00" / ("0000:00:" + std::to_string(++slot_));
    const fs::path device =
        (virtualDevice ? root_ / "devices" / "virtual" / "net" : bus / "net") / a.name;
    fs::create_directories(device);
    std::ofstream(device / "address") << a.address << "\n";
    // The link back to the bus folder is what the kinds kPhysical and kBridgeWithParent have and
    // the virtual kinds lack.
    if (!virtualDevice) fs::create_directory_symlink(bus, device / "device");
    if (a.kind == Kind::kVirtualBridge || a.kind == Kind::kBridgeWithParent) {
      fs::create_directories(device / "bridge");
    }
    // class/net/NAME is a directory link into the device folder, so a reader must follow links to
    // find address, device and bridge.
    fs::create_directory_symlink(device, root_ / "class" / "net" / a.name);
  }
  const fs::path& path() const { return root_; }

 private:
  fs::path root_;
  int slot_ = 0;
};

struct Case {
  const char* what;
  std::vector<Adapter> adapters;
  std::optional<Address> expected;
};

TEST(LinuxMachineIdentity, PhysicalAdaptersFirstInNameOrderThenTheOthers) {
  const Adapter lo{"lo", Kind::kVirtual, "00:00:00:00:00:00"};
  const Adapter docker0{"docker0", Kind::kVirtualBridge, "02:42:ac:11:00:01"};
  const Adapter virbr0{"virbr0", Kind::kVirtualBridge, "52:54:00:12:34:56"};
  const Adapter veth{"veth3f2a1b0", Kind::kVirtual, "0a:58:0a:f4:00:01"};
  const Adapter br0{"br0", Kind::kBridgeWithParent, "b0:b0:b0:b0:b0:b0"};
  const Adapter wired{"enp3s0", Kind::kPhysical, "00:1A:2b:3c:4d:5e"};
  const Adapter wireless{"wlp2s0", Kind::kPhysical, "aa:bb:cc:dd:ee:ff"};
  const Address wiredAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  const Address wirelessAddress{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  const Address dockerAddress{0x02, 0x42, 0xAC, 0x11, 0x00, 0x01};

  // In the first case wlp2s0 is added before enp3s0, and br0 has a device link, yet the expected
  // answer is enp3s0's address. Physical cards are ranked by name, bridges are not cards, and
  // "00:1A:2b" parses whatever the letter case.
  const Case cases[] = {
      {"docker, libvirt, veth and a bridge beside two cards",
       {lo, docker0, virbr0, veth, br0, wireless, wired},
       wiredAddress},
      {"one card, nothing virtual: the answer it always had", {lo, wireless}, wirelessAddress},
      {"two cards: name order",
       {wireless, {"eth1", Kind::kPhysical, "00:00:00:00:00:07"}},
       Address{0, 0, 0, 0, 0, 7}},
      {"a card without a usable address does not count",
       {docker0,
        {"eth0", Kind::kPhysical, "00:00:00:00:00:00"},
        {"eth1", Kind::kPhysical, "not an address"},
        wireless},
       wirelessAddress},
      {"no card at all: the others in name order", {lo, veth, virbr0, docker0}, dockerAddress},
      {"cards without addresses: the others",
       {docker0, {"eth0", Kind::kPhysical, ""}},
       dockerAddress},
      {"a bridge is never a card", {br0, virbr0}, Address{0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0}},
      {"only loopback", {lo}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh tree per case, so no adapter or slot number carries into the next case.
    FakeSysfs sysfs;
    for (const Adapter& a : c.adapters) sysfs.Add(a);
    // c.what names the failing case in the test output.
    EXPECT_EQ(LinuxMachineIdentity(sysfs.path()).FirstAdapterAddress(), c.expected) << c.what;
  }
}

TEST(LinuxMachineIdentity, NoAdapterWithoutSysfs) {
  FakeSysfs sysfs;
  // A root that does not exist must give no address.
  EXPECT_FALSE(LinuxMachineIdentity(sysfs.path() / "missing").FirstAdapterAddress().has_value());
}

TEST(LinuxMachineIdentity, HardwareAddressText) {
  // A trailing newline, as read from an address file, is accepted; five groups, dashes, a non-hex
  // digit and empty text are all rejected.
  EXPECT_EQ(ParseHardwareAddress("01:23:45:67:89:ab\n"),
            (Address{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}));
  EXPECT_FALSE(ParseHardwareAddress("01:23:45:67:89").has_value());
  EXPECT_FALSE(ParseHardwareAddress("01-23-45-67-89-ab").has_value());
  EXPECT_FALSE(ParseHardwareAddress("0g:23:45:67:89:ab").has_value());
  EXPECT_FALSE(ParseHardwareAddress("").has_value());
}

TEST(LinuxMachineIdentity, SameAnswerOnEveryCall) {
  const LinuxMachineIdentity identity;
  // The default-constructed identity reads the real machine, so only agreement between two calls
  // is checked, not the values.
  EXPECT_EQ(identity.ProcessorWords(), identity.ProcessorWords());
  EXPECT_EQ(identity.FirstAdapterAddress(), identity.FirstAdapterAddress());
}

}  // namespace
}  // namespace quillet
