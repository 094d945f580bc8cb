cmake_minimum_required(VERSION 3.20)
# Writes OUT: player.js with the line "/*@CORE@*/" replaced by the emscripten loader CORE.
file(READ ${CORE} core)
file(READ ${PLAYER} player)
string(REPLACE "/*@CORE@*/" "${core}" joined "${player}")
file(WRITE ${OUT} "${joined}")
