// can_probe: queues frames through the panel's engine-bus transmit path
// (H_CANTRANSMIT_vSend and the "EngineCTX" task) on CAN port 1, in host
// mode on the virtual bus, and ends once every frame has been sent.
//
//   PANEL_ROOT=DIR can_probe [--wait-member] FRAME...
//   FRAME: PRIO:PGN:SA#DATA with hex numbers; PGN carries a PDU1
//          destination in its low byte; 3 data bytes use the 3-byte form,
//          otherwise the 8 data bytes are padded with 0xFF
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platforms/K10/can_drv.h"
#include "Platforms/host/host.h"
#include "Port/CAN/can_port.h"
#include "Port/CAN/can_transmit.h"
#include "Port/COMPAT/rtos.h"
#include "Port/System/task.h"

namespace {

struct Item {
  U8 priority;
  U32 pgn;
  U8 source;
  U8 data[8];
  int len;
};

bool parseItem(const char* text, Item* pItem) {
  unsigned prio = 0, pgn = 0, sa = 0;
  int used = 0;
  if (std::sscanf(text, "%x:%x:%x#%n", &prio, &pgn, &sa, &used) != 3 || used == 0) return false;
  const char* hex = text + used;
  size_t n = std::strlen(hex);
  if (n % 2 != 0 || n > 16) return false;
  std::memset(pItem->data, 0xFF, sizeof(pItem->data));
  for (size_t i = 0; i < n / 2; ++i) {
    unsigned byte = 0;
    if (std::sscanf(hex + 2 * i, "%2x", &byte) != 1) return false;
    pItem->data[i] = static_cast<U8>(byte);
  }
  pItem->priority = static_cast<U8>(prio);
  pItem->pgn = pgn;
  pItem->source = static_cast<U8>(sa);
  pItem->len = static_cast<int>(n / 2);
  return true;
}

bool otherMember(const std::string& dir, const std::string& self) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0 && name != self) found = true;
  }
  closedir(d);
  return found;
}

taskSettings g_row[1];

}  // namespace

int main(int argc, char** argv) {
  if (!host_mode()) {
    std::fprintf(stderr, "can_probe: runs in host mode only (set PANEL_ROOT)\n");
    return 2;
  }
  bool waitMember = false;
  std::vector<Item> items;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wait-member") == 0) {
      waitMember = true;
      continue;
    }
    Item item;
    if (!parseItem(argv[i], &item)) {
      std::fprintf(stderr, "can_probe: not PRIO:PGN:SA#DATA: %s\n", argv[i]);
      return 2;
    }
    items.push_back(item);
  }
  q_init();
  CANInit();
  if (!can_is_open(CAN_PORT1)) {
    std::fprintf(stderr, "can_probe: CAN port 1 did not open\n");
    return 1;
  }
  if (waitMember) {
    const std::string self = "gauge-" + std::to_string(getpid()) + ".sock";
    for (int i = 0; i < 1000 && !otherMember(host_path("/run/can0"), self); ++i) usleep(10000);
  }
  g_row[0].taskid = xTASK_ENG_CAN_TX;
  g_row[0].quit = task_RUN;
  g_row[0].taskp = T_ENGCANTRANSMIT_xInit;
  std::strcpy(g_row[0].name, "EngineCTX");
  H_TASK_vStartTaskRows(g_row, 1);
  while (QueueENGBusCanTransmit.load() < 0) usleep(1000);

  for (const Item& item : items) {
    if (item.len == 3) {
      H_CANTRANSMIT_vSend3Bytes(item.pgn, item.priority, item.source, item.data, ENGINE_BUS, 0);
    } else {
      H_CANTRANSMIT_vSend(item.pgn, item.priority, item.source, item.data, ENGINE_BUS, 0);
    }
  }
  CAN_STATS_T stats;
  for (int i = 0; i < 1000; ++i) {
    can_statistics_get(CAN_PORT1, &stats);
    if (stats.tx_packets + stats.tx_errors >= items.size()) break;
    usleep(5000);
  }
  std::printf("can_probe: %llu sent, %llu refused\n", static_cast<unsigned long long>(stats.tx_packets),
              static_cast<unsigned long long>(stats.tx_errors));
  std::fflush(stdout);
  can_close(CAN_PORT1);
  // The transmit task waits for its next record; the process ends with it.
  _exit(stats.tx_packets == items.size() ? 0 : 1);
}
