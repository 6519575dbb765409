// Placeholder until the sound device lands: always silent.
#include "TDXSound.h"

struct TDXSound::Voice
{
};

TDXSound::TDXSound(QObject* owner) : QObject(owner) {}
TDXSound::~TDXSound() = default;
void TDXSound::Initialize() {}
void TDXSound::Play(const TWaveCollectionItem&) {}
void TDXSound::Finished(Voice*) {}
