// The WX-500's strike store, strike rates, fault reports and status picture.
#include "traffic_wx/wx500.h"

Wx500StrikeRing::~Wx500StrikeRing() { freeBlocks(); }

const Wx500Strike& Wx500StrikeRing::at(std::uint32_t i) const
{
    const Wx500StrikeBlock* block = firstBlock;
    while (i >= Wx500StrikeBlock::kRecords && block->next) {
        block = block->next;
        i -= Wx500StrikeBlock::kRecords;
    }
    return block->records[i % Wx500StrikeBlock::kRecords];
}

Wx500Strike& Wx500StrikeRing::at(std::uint32_t i)
{
    return const_cast<Wx500Strike&>(static_cast<const Wx500StrikeRing&>(*this).at(i));
}

void Wx500StrikeRing::freeBlocks()
{
    while (firstBlock) {
        Wx500StrikeBlock* next = firstBlock->next;
        delete firstBlock;
        firstBlock = next;
    }
    oldest = next = capacity = 0;
}

void WX500::storeStrike(const Wx500Strike& strike, std::uint32_t relativeBearing)
{
    (void)strike;
    (void)relativeBearing;
}

void WX500::countStrike(const Wx500Strike& strike, std::uint32_t relativeBearing)
{
    (void)strike;
    (void)relativeBearing;
}

void WX500::clearCurrentBucket() {}

void WX500::advanceRates() {}

std::uint32_t WX500::strikeRate(int entry, int which) const
{
    if (entry < 0 || entry >= kWx500RateEntries) return 0;
    return which == 2 ? rates_[entry].rateB : rates_[entry].rateA;
}

void WX500::clearRates() {}

void WX500::clearStrikes() {}

void WX500::clearStrikeStore() {}

void WX500::ensureStrikeRings() {}

void WX500::storeMessageStrikes(bool messageHadHeading) { (void)messageHadHeading; }

void WX500::setTestStrike(std::uint32_t range, std::uint32_t bearing)
{
    (void)range;
    (void)bearing;
}

void WX500::addStatusMessages() const {}

void WX500::drawStatusPicture(host::DrawContext& dc, int x, int y)
{
    (void)dc;
    (void)x;
    (void)y;
}

void WX500::freeStatusPicture() { statusPicture_.reset(); }
