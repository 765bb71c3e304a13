// Build-time settings of this board that the setup engine's code takes through its one
// configuration point (FW_BOARD_ENGINE_SETTINGS, see engine/passwords.cpp). Values here
// shape data that outlives a build: change one only together with the data it shapes.
#pragma once

// The password encoding's key K: character j - 1 of a stored password is XORed with the
// low 16 bits of j * K. Stored password records are readable only by builds with the
// same K, so it stays fixed for the life of the board.
#define BOARD_PASSWORD_ENCODING_KEY 0x6B2Du
