// The pixels of a PAM (P7) picture, as ImageMagick writes one on a pipe, turned into 8-bit RGBA:
// grey is spread to the three colours, and pictures without alpha get 255. For the tests that
// take ImageMagick as an independent decoder.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace velk::pam {

// False when `pam` is not a complete 8-bit PAM of 1 to 4 channels.
inline bool ToRgba(const std::string& pam, int* width, int* height, std::vector<uint8_t>* rgba) {
  // P7 header: WIDTH, HEIGHT, DEPTH, MAXVAL, TUPLTYPE, ENDHDR.
  size_t end = pam.find("ENDHDR\n");
  if (pam.compare(0, 3, "P7\n") != 0 || end == std::string::npos) return false;
  std::istringstream header(pam.substr(3, end - 3));
  std::string key;
  int w = 0, h = 0, depth = 0, maxval = 0;
  while (header >> key) {
    if (key == "WIDTH") header >> w;
    else if (key == "HEIGHT") header >> h;
    else if (key == "DEPTH") header >> depth;
    else if (key == "MAXVAL") header >> maxval;
    else header.ignore(1 << 20, '\n');
  }
  const uint8_t* data = reinterpret_cast<const uint8_t*>(pam.data() + end + 7);
  size_t count = static_cast<size_t>(w) * h;
  if (maxval != 255 || depth < 1 || depth > 4 || pam.size() - end - 7 < count * depth) return false;
  *width = w;
  *height = h;
  rgba->resize(count * 4);
  for (size_t i = 0; i < count; ++i, data += depth) {
    uint8_t* p = &(*rgba)[i * 4];
    const bool grey = depth <= 2;
    p[0] = data[0];
    p[1] = grey ? data[0] : data[1];
    p[2] = grey ? data[0] : data[2];
    p[3] = depth == 2 ? data[1] : (depth == 4 ? data[3] : 255);
  }
  return true;
}

}  // namespace velk::pam
