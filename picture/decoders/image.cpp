#include "picture/decoders/image.h"

#include <ostream>

namespace picture {

const char* decodeErrorName(DecodeError error)
{
    switch (error) {
    case DecodeError::None: return "None";
    case DecodeError::NotRecognised: return "NotRecognised";
    case DecodeError::Truncated: return "Truncated";
    case DecodeError::Unsupported: return "Unsupported";
    case DecodeError::BadSize: return "BadSize";
    case DecodeError::Damaged: return "Damaged";
    case DecodeError::NoImage: return "NoImage";
    case DecodeError::TooMuchWork: return "TooMuchWork";
    case DecodeError::Cancelled: return "Cancelled";
    }
    return "?";
}

std::ostream& operator<<(std::ostream& out, DecodeError error)
{
    return out << decodeErrorName(error);
}

} // namespace picture
