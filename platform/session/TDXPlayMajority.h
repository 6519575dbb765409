#pragma once

// Whether one side of a session that may have been cut in two goes on: the
// players it still hears, itself among them, must be more than half of
// those not known to have left, or exactly half with the earliest joined of
// them. Both sides of any cut count the same players, so at most one side
// goes on. Players are added in join order.
class TDXPlayMajority
{
public:
    // counted: not known to have left; heard: recently, or the local player.
    void Add(bool counted, bool heard);
    bool Holds() const;
    int Heard() const { return FHeard; }
    int Counted() const { return FCounted; }

private:
    int FHeard = 0;
    int FCounted = 0;
    bool FEarliestHeard = true;
};
