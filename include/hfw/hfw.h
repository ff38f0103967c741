// hfw for C++ users: every block with its records, the native host and the
// link driver. Link hfw::blocks (and hfw::chain for the driver) from
// find_package(hfw).
#pragma once

#include "chain/link.h"
#include "chain/sweep.h"
#include "channel/fading_sim.h"
#include "channel/hf_channel.h"
#include "demod/bit_recover.h"
#include "fec/decode.h"
#include "framesync/frame_lock.h"
#include "params/milstd.h"
#include "receiver/equalize.h"
#include "receiver/soft_demap.h"
#include "reorder/data_extract.h"
#include "reorder/unshuffle.h"
#include "runtime/native_host.h"
#include "shaping/match_shaper.h"
#include "shaping/pulse_shaper.h"
#include "timing/timing_pick.h"
#include "tx/sender.h"
