// vistrel-bench-capture URL FOLDER [TYPE]: `vistrel --capture --output FOLDER --type TYPE URL`
// under the name the comparison scripts know: one process that captures one page and ends with
// status 0 once its picture file is written, to be timed whole beside other tools. TYPE is BMP,
// JPG or PNG (PNG when left out).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/capture_batch.h"
#include "capture/capture_options.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s URL FOLDER [BMP|JPG|PNG]\n", argv[0]);
        return 2;
    }
    const std::string type = argc == 4 ? argv[3] : "PNG";
    if (type != "BMP" && type != "JPG" && type != "PNG") {
        std::fprintf(stderr, "unknown picture type %s\n", type.c_str());
        return 2;
    }
    setenv("GSK_RENDERER", "cairo", 1);
    vistrel::CaptureOptions options;
    options.addresses = {argv[1]};
    options.output_folder = argv[2];
    options.default_output_folder = false;
    options.extension = "." + type;
    return vistrel::RunCaptureBatch(options, stdout, stderr);
}
