#pragma once
// The first text measured reads the font configuration: a few milliseconds
// of XML and caches. Started before the application object, this reads it on
// a second core while the application connects to the display, so that it is
// ready when the window measures its first caption; Qt then finds it loaded.
// Without fontconfig (Windows) there is nothing to read.

#include <thread>

#ifdef TP_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace app {

class FontConfigurationReader {
public:
    FontConfigurationReader()
#ifdef TP_HAVE_FONTCONFIG
        : thread_([] { FcInit(); })
#endif
    {
    }
    ~FontConfigurationReader() { wait(); }
    FontConfigurationReader(const FontConfigurationReader&) = delete;
    FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

    void wait()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

} // namespace app
