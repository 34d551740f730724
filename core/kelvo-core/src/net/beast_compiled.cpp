// The one translation unit that compiles Asio and Beast; every other user of them links to it.
#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
