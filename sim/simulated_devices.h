#pragma once
// Registers the simulated devices with the host layer's serial ports, so that a port option
// "sim:NAME" opens them. Called once by a program's start (static registration would be dropped
// from the static library by the linker).
namespace sim {

// "coprocessor": the I/O co-processor, fed by the bezel. "coprocessor-boot": the same starting in
// its boot loader (it takes the display's PICPROG.HEX, logging the records to
// <root>/host/coprocessor-boot.log when the line closes). "gps": an NMEA-0183 receiver on the scripted
// flight. "servos": the roll and pitch servos (their engage buttons clicked once after 3 s),
// "servos-idle" the same without the clicks. "coprocessor-devices": the co-processor with the
// servos (clicked) on multiplexed channel 1, the GPS on channel 2, an SL30 radio on channel 3 and the
// analog input board on channel 5. "sl30" and "sl40": a NAV/COM and a COM radio on their own line.
// "ahrs" and "ahrs2": two AHRS units flying the scripted flight (the second with its own
// identification and a heading 1.5 degrees off). "arinc": the ARINC 429 module with a scripted
// navigator on its receivers, an AHRS behind its auxiliary port and a boot loader that takes a
// firmware load. The AHRS units, the navigator and the GPS start the flight the host option
// sim-start seconds into its script. "codetector": the carbon-monoxide detector with one
// pulse-oximeter unit, reporting once a second. "gdl90": an ADS-B receiver on the GDL 90 interface
// and "gtx330": a GTX 330's traffic output, both reporting the scripted traffic scene around the
// scripted flight; "zaon": a Zaon PCAS XRX detector reporting the scene's three nearest targets;
// "wx500": a WX-500 lightning detector reporting a storm cell ahead of the flight. "ublox": a u-blox receiver answering the
// configuration output. "model-ahrs", "model-gps", "model-servos", "model-ublox" and
// "model-coprocessor-devices" (the co-processor's set as above, its servos and GPS on the model):
// the same devices reporting one simulated aircraft in the process, which starts in level cruise
// and is flown by the simulated servos' Move, Hold and Release commands.
// "model-coprocessor-devices-servo-fault": that set with its roll servo reporting a hardware fault
// from 2 s after the line opened on. The "coprocessor-devices" sets write the discrete outputs they
// received to <root>/host/coprocessor-outputs.log, and the sentences their SL30 read to
// <root>/host/sl30-received.log, when their line closes. "traffic-coprocessor-devices": the
// co-processor with the ADS-B receiver, the GPS, the GTX 330 and the WX-500 on channels 1 to 4;
// it writes the commands its WX-500 received to <root>/host/wx500-commands.log when its line closes.
// Every co-processor set takes the option "serial=N" after its name ("sim:coprocessor,serial=1234"):
// its calibration record then reports serial number N (1..32767), so that each display of a ring
// says its own serial in its link hellos.
void registerSimulatedDevices();

}  // namespace sim
