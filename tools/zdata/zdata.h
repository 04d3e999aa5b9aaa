#pragma once
// The data writer's library: writes every binary format the programs read.
namespace zdata {}
