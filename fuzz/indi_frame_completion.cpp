// The base class's completion of a frame, run where the caller is. INDI::CCD builds the FITS
// file and sends it on a detached thread of its own that nothing can wait for; the fuzz target
// runs that same work on the event loop instead, so that a device can be let go at the end of an
// input and every input runs the same way every time. The work is a private member of the base
// class: an explicit instantiation (which the language lets name any member) hands it out.
#include <indiccd.h>

namespace ombrel::fuzz {

namespace {

using Completion = bool (INDI::CCD::*)(INDI::CCDChip*);

Completion privateCompletion();

template <Completion member> struct Opener {
    friend Completion privateCompletion() { return member; }
};
template struct Opener<&INDI::CCD::ExposureCompletePrivate>;

} // namespace

bool completeExposureHere(INDI::CCD& ccd, INDI::CCDChip* chip) {
    return (ccd.*privateCompletion())(chip);
}

} // namespace ombrel::fuzz
